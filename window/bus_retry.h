#pragma once

#include "buslink/bus_result.h"

// A bus call of a command is repeated once, at once and with the same arguments, when it fails; the second
// result is final.
template <class Call>
BusResult callTwice(Call call) {
    BusResult r = call();
    if (r != 0) {
        r = call();
    }
    return r;
}
