#pragma once

#include <QSerialPort>

#include "buslink/serial_line.h"

// A real serial device (or a pty) through QSerialPort.
class QtSerialLine : public SerialLine {
public:
    bool open(const std::string &device) override;
    bool configure(std::int32_t baud) override;
    bool raiseDtr() override;
    bool setTimeouts(int readTotalMs, int writeTotalMs) override;
    bool clearError() override;
    bool purge() override;
    int write(const std::uint8_t *data, int count) override;
    int read(std::uint8_t *data, int count) override;
    bool close() override;

private:
    bool waitForData(int remainingMs);

    QSerialPort port_;
    int readTimeoutMs_ = 0;
    int writeTimeoutMs_ = 200;
};
