/*
 * Carries a stop through a pipe: request() writes a byte, and the waits poll the read end without
 * reading it.
 */
#include "buslink/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

StopSignal::StopSignal() {
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
    }
}

StopSignal::~StopSignal() {
    for (const int fd : pipe_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void StopSignal::request() noexcept {
    const char byte = 1;
    // The handler may interrupt code that has yet to look at its own errno, so write must not
    // change it.
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = write(pipe_[1], &byte, 1);
    errno = saved;
}

bool StopSignal::requested() const {
    return waitFor(0);
}

bool StopSignal::waitFor(int ms) const {
    pollfd p{pipe_[0], POLLIN, 0};
    int r = 0;
    do {
        r = poll(&p, 1, ms < 0 ? 0 : ms);  // a signal that interrupts the wait writes the request first
    } while (r < 0 && errno == EINTR && !(p.revents & POLLIN));
    return r > 0 && (p.revents & POLLIN);
}
