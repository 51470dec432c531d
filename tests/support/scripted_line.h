#pragma once

#include <cstdint>
#include <vector>

#include "buslink/serial_line.h"

// A line that answers every read with bytes the test chose, and keeps what was written.
class ScriptedLine : public SerialLine {
public:
    std::vector<std::uint8_t> reply;  // what the next read returns (cut to the size asked for)
    std::vector<std::uint8_t> written;
    int lastReadCount = -1;
    bool readFails = false;

    bool open(const std::string &) override { return true; }
    bool configure(std::int32_t) override { return true; }
    bool raiseDtr() override { return true; }
    bool setTimeouts(int, int) override { return true; }
    bool clearError() override { return true; }
    bool purge() override { return true; }
    int write(const std::uint8_t *data, int count) override {
        written.assign(data, data + count);
        return count;
    }
    int read(std::uint8_t *data, int count) override {
        lastReadCount = count;
        if (readFails) {
            return -1;
        }
        const int n = std::min<int>(count, static_cast<int>(reply.size()));
        std::copy(reply.begin(), reply.begin() + n, data);
        return n;
    }
    bool close() override { return true; }
};
