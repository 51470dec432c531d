#pragma once

#include "buslink/serial_line.h"

// Hands the bus unit a line that the test keeps: the bus unit destroys its line at close, the test may still
// look at the line afterwards.
class ForwardingLine : public SerialLine {
public:
    explicit ForwardingLine(SerialLine &target) : target_(target) {}
    bool open(const std::string &device) override { return target_.open(device); }
    bool configure(std::int32_t baud) override { return target_.configure(baud); }
    bool raiseDtr() override { return target_.raiseDtr(); }
    bool setTimeouts(int readTotalMs, int writeTotalMs) override {
        return target_.setTimeouts(readTotalMs, writeTotalMs);
    }
    bool clearError() override { return target_.clearError(); }
    bool purge() override { return target_.purge(); }
    int write(const std::uint8_t *data, int count) override { return target_.write(data, count); }
    int read(std::uint8_t *data, int count) override { return target_.read(data, count); }
    int readUnlessCut(std::uint8_t *data, int count, WaitCut &cut) override {
        return target_.readUnlessCut(data, count, cut);
    }
    bool close() override { return target_.close(); }

private:
    SerialLine &target_;
};
