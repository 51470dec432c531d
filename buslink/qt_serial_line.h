#pragma once

#include <QSerialPort>

#include "buslink/serial_line.h"

// A real serial device (or a pty) through QSerialPort. One opener at a time: the device is opened by the name
// its links lead to and locked with flock, and no other process may have it open, whatever name it used.
class QtSerialLine : public SerialLine {
public:
    ~QtSerialLine() override;
    bool open(const std::string &device) override;
    OpenFailure openFailure() const override { return failure_; }
    bool configure(std::int32_t baud) override;
    bool raiseDtr() override;
    bool setTimeouts(int readTotalMs, int writeTotalMs) override;
    bool clearError() override;
    bool purge() override;
    int write(const std::uint8_t *data, int count) override;
    int read(std::uint8_t *data, int count) override;
    int readUnlessCut(std::uint8_t *data, int count, WaitCut &cut) override;
    bool close() override;

private:
    int readWithin(std::uint8_t *data, int count, WaitCut *cut);
    bool waitForData(int remainingMs);
    bool waitForDataUnlessCut(int remainingMs, WaitCut &cut);
    bool fail(std::string reason);
    bool refuse(const std::string &device, std::vector<DeviceHolder> others);
    void releaseLock();

    QSerialPort port_;
    int lockFd_ = -1;  // the device's flock, held while the port is open
    OpenFailure failure_;
    int readTimeoutMs_ = 0;
    int writeTimeoutMs_ = 200;
};
