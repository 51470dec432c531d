#include "ports/port_numbering.h"

PortNumbering numberPorts(const std::vector<PresentDevice> &devices, std::map<std::string, int> remembered,
                          const std::set<int> &reserved) {
    PortNumbering result;
    result.remembered = std::move(remembered);
    auto isFree = [&](int n) {
        return n >= 1 && n <= kLastPort && !reserved.contains(n) && !result.byNumber.contains(n);
    };

    std::vector<const PresentDevice *> waiting;
    for (const PresentDevice &d : devices) {
        if (d.fixedNumber && isFree(*d.fixedNumber)) {
            result.byNumber[*d.fixedNumber] = d;
        } else if (!d.fixedNumber) {
            waiting.push_back(&d);
        }
    }
    std::vector<const PresentDevice *> unnumbered;
    for (const PresentDevice *d : waiting) {
        const auto known = result.remembered.find(d->id);
        if (known != result.remembered.end() && isFree(known->second)) {
            result.byNumber[known->second] = *d;
        } else {
            unnumbered.push_back(d);
        }
    }
    std::set<int> taken;
    for (const auto &[id, n] : result.remembered) {
        taken.insert(n);
    }
    int next = kFirstAutomaticPort;
    for (const PresentDevice *d : unnumbered) {
        while (next <= kLastPort && (!isFree(next) || taken.contains(next))) {
            ++next;
        }
        if (next > kLastPort) {
            break;  // no number left: the device is not listed
        }
        result.byNumber[next] = *d;
        result.remembered[d->id] = next;
        result.changed = true;
        ++next;
    }
    return result;
}
