#pragma once

// Ctrl+C for commands on the gauges: a request that may come from a signal handler, and a wait that ends at a
// deadline or at once when the request comes, in any number of threads.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    // Safe in a signal handler.
    void request() noexcept;
    bool requested() const;
    // Waits up to ms milliseconds; true when the stop was requested.
    bool waitFor(int ms) const;
    // Readable from the request on, for a wait that watches another descriptor as well.
    int descriptor() const { return pipe_[0]; }

private:
    int pipe_[2] = {-1, -1};  // a byte in the pipe is the request; it is never taken out, so every waiter sees it
};
