#pragma once

#include <functional>
#include <utility>

#include "buslink/stop_signal.h"

// A wait that a stop may end before its time. The stop comes by its signal; the wait then asks whether it counts
// (a change to a gauge under way is finished and read back first). A stop that does not count is not asked about
// again: the wait runs its whole time.
class WaitCut {
public:
    WaitCut(const StopSignal &signal, std::function<bool()> counts) : signal_(signal), counts_(std::move(counts)) {}

    // What the wait watches beside its own event: readable once the stop came; -1 once it came and did not count.
    int descriptor() const { return declined_ ? -1 : signal_.descriptor(); }
    // Whether the wait ends now: the stop has come, and counts.
    bool ends() {
        if (!ended_ && !declined_ && signal_.requested()) {
            ended_ = counts_();
            declined_ = !ended_;
        }
        return ended_;
    }
    // True once ends() said so.
    bool ended() const { return ended_; }

private:
    const StopSignal &signal_;
    std::function<bool()> counts_;
    bool ended_ = false;
    bool declined_ = false;
};
