#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

// Root ignores permission bits, so a test that needs them acts as an ordinary user (nobody) while the scope
// lasts. Under an ordinary user it changes nothing.
class UnprivilegedScope {
public:
    UnprivilegedScope() : active_(::geteuid() == 0 && ::setegid(65534) == 0 && ::seteuid(65534) == 0) {}
    ~UnprivilegedScope() {
        if (active_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) {
            ADD_FAILURE() << "could not switch back to root";
        }
    }
    UnprivilegedScope(const UnprivilegedScope &) = delete;
    UnprivilegedScope &operator=(const UnprivilegedScope &) = delete;

private:
    bool active_;
};
