#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "buslink/wait_cut.h"

// A process that has a device open.
struct DeviceHolder {
    int pid = 0;
    std::string name;  // the program's name; empty when it cannot be read
};

// Why an open failed, for the user.
struct OpenFailure {
    std::string reason;                 // "held by presvik-cli (process 4711)", or the system's words
    bool held = false;                  // refused because another opener has the device
    std::vector<DeviceHolder> holders;  // those found of them; empty when none could be seen
};

// One serial device as the bus unit needs it. Each call answers whether it worked; the bus unit turns
// failures into result codes. Implementations: the real port (QtSerialLine) and the simulated gauge.
class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Opens the device for reading and writing, exclusively: no other process may hold it meanwhile.
    virtual bool open(const std::string &device) = 0;
    // Why the last open failed; empty when it did not fail or the line cannot tell.
    virtual OpenFailure openFailure() const { return {}; }
    // 8 data bits, no parity, 1 stop bit, no flow control of any kind, DTR and RTS off.
    virtual bool configure(std::int32_t baud) = 0;
    // Raises DTR. A line without modem-control lines (a pty) counts as success.
    virtual bool raiseDtr() = 0;
    // Total time limit of one read and of one write; no per-byte part.
    virtual bool setTimeouts(int readTotalMs, int writeTotalMs) = 0;
    // Reads and clears the line's error state; false when that is impossible (no device, device gone).
    virtual bool clearError() = 0;
    // Discards everything in the receive and transmit buffers.
    virtual bool purge() = 0;
    // Writes count bytes; answers the number written, or -1 on failure.
    virtual int write(const std::uint8_t *data, int count) = 0;
    // One read: returns as soon as count bytes have arrived, or with what has arrived when the read total
    // timeout ends. Answers the number of bytes stored, or -1 when reading failed.
    virtual int read(std::uint8_t *data, int count) = 0;
    // A read that the cut may end before its time, answering what has arrived by then. A line that cannot watch
    // the stop while it reads ends at once when the stop has come, and reads its whole time otherwise.
    virtual int readUnlessCut(std::uint8_t *data, int count, WaitCut &cut) {
        return cut.ends() ? 0 : read(data, count);
    }
    virtual bool close() = 0;
};
