#include "sim/simulated_gauge.h"

#include <algorithm>

#include "buslink/big_endian.h"
#include "buslink/bus_crc.h"
#include "buslink/device_data_map.h"

namespace {

constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalAddress = 2;
constexpr std::uint8_t kIllegalValue = 3;

// Request length without CRC, by function code; F48 has two forms.
int requestLengthOf(std::uint8_t function) {
    switch (function) {
        case BusFunction::ReadCoefficient:
            return 3;
        case BusFunction::WriteCoefficient:
            return 7;
        case BusFunction::Identify:
            return 2;
        case BusFunction::ReadSerialNumber:
            return 2;
        case BusFunction::ReadChannel:
            return 3;
        case BusFunction::Command:
            return 7;
        case BusFunction::ReadConfiguration:
            return 3;
        case BusFunction::WriteConfiguration:
            return 8;
        default:
            return -1;
    }
}

bool crcValid(std::span<const std::uint8_t> frame) {
    if (frame.size() < 4) {
        return false;
    }
    const int body = static_cast<int>(frame.size()) - 2;
    const std::uint16_t crc = BusCrc16(frame, 0, body);
    return frame[body] == (crc >> 8) && frame[body + 1] == (crc & 0xFF);
}

std::vector<std::uint8_t> exceptionAnswer(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
    std::vector<std::uint8_t> a{address, static_cast<std::uint8_t>(function + BusFunction::ExceptionFlag), code};
    appendCrc(a);
    return a;
}

std::vector<std::uint8_t> bigEndian(std::uint32_t bits) {
    std::vector<std::uint8_t> b(4);
    PutBigEndian32(b.data(), bits);
    return b;
}

}  // namespace

void appendCrc(std::vector<std::uint8_t> &frame) {
    const std::uint16_t crc = BusCrc16(frame, 0, static_cast<int>(frame.size()));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
}

int requestFrameLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) {
        return 0;
    }
    const int length = requestLengthOf(bytes[1]);
    if (length < 0) {
        return -1;
    }
    if (bytes[1] == BusFunction::Identify) {
        // The plain form is 4 bytes with a valid CRC; otherwise it carries the two-byte service code.
        if (bytes.size() < 4) {
            return 0;
        }
        return crcValid(bytes.first(4)) ? 4 : 6;
    }
    return length + 2;
}

SimulatedGauge::SimulatedGauge(GaugeModel model) : model_(std::move(model)) {}

void SimulatedGauge::addFault(const FaultRule &rule) {
    faults_.push_back({rule, 0});
}

void SimulatedGauge::clearFaults() {
    faults_.clear();
}

const FaultRule *SimulatedGauge::matchFault(std::span<const std::uint8_t> request) {
    const int function = request.size() > 1 ? request[1] : -1;
    const int item = request.size() > 2 ? request[2] : -1;
    const FaultRule *chosen = nullptr;
    for (ActiveRule &active : faults_) {
        const FaultRule &r = active.rule;
        if ((r.function && *r.function != function) || (r.item && *r.item != item)) {
            continue;
        }
        ++active.seen;
        if (chosen == nullptr && (r.occurrence == 0 || r.occurrence == active.seen)) {
            chosen = &r;
        }
    }
    return chosen;
}

LineReply SimulatedGauge::handle(std::span<const std::uint8_t> request) {
    const FaultRule *fault = matchFault(request);
    LineReply reply;
    if (fault == nullptr || fault->kind != FaultKind::Silence) {
        if (fault != nullptr && fault->kind == FaultKind::NoEcho) {
            reply.echo = false;
        } else if (fault != nullptr && fault->kind == FaultKind::Exception) {
            if (request.size() >= 2) {
                reply.answer = exceptionAnswer(request[0], request[1], static_cast<std::uint8_t>(fault->code));
            }
        } else if (fault != nullptr && fault->kind == FaultKind::Forget) {
            const GaugeModel kept = model_;
            reply.answer = answer(request);
            model_ = kept;
        } else {
            reply.answer = answer(request);
        }
    }
    if (fault != nullptr && !reply.answer.empty()) {
        if (fault->kind == FaultKind::FlipBit) {
            const std::size_t at = static_cast<std::size_t>(fault->bytes) % reply.answer.size();
            reply.answer[at] ^= 0x01;
        } else if (fault->kind == FaultKind::Short) {
            const std::size_t drop = std::min(reply.answer.size(), static_cast<std::size_t>(std::max(0, fault->bytes)));
            reply.answer.resize(reply.answer.size() - drop);
        } else if (fault->kind == FaultKind::Delay) {
            reply.delayMs = fault->delayMs;
        } else if (fault->kind == FaultKind::Late) {
            heldAnswer_ = std::move(reply.answer);
            reply.answer.clear();
        }
    }
    if (fault == nullptr || fault->kind != FaultKind::Late) {
        // The program has long given up on a held answer; it reaches the line only now, behind this one.
        reply.answer.insert(reply.answer.end(), heldAnswer_.begin(), heldAnswer_.end());
        heldAnswer_.clear();
    }
    if (!keepTraffic_) {
        traffic_.clear();
    }
    traffic_.push_back({std::vector<std::uint8_t>(request.begin(), request.end()), reply.answer, reply.echo,
                        fault != nullptr ? std::string(faultKindName(fault->kind)) : std::string()});
    return reply;
}

// The gauge's own answer; empty when it stays silent (garbled request, other address, broadcast).
std::vector<std::uint8_t> SimulatedGauge::answer(std::span<const std::uint8_t> request) {
    if (request.size() < 4 || !crcValid(request)) {
        return {};
    }
    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    if (address != kDeviceBusAddress && address != 0) {
        return {};
    }
    const int expected = requestLengthOf(function);
    const int length = static_cast<int>(request.size()) - 2;
    const bool lengthOk = length == expected || (function == BusFunction::Identify && length == 4);
    const Outcome outcome = expected < 0 ? Outcome{{}, kIllegalFunction}
                            : !lengthOk  ? Outcome{{}, kIllegalValue}
                                         : carryOut(request.first(static_cast<std::size_t>(length)));
    if (address == 0) {
        return {};  // a request to address 0 is carried out but never answered
    }
    if (outcome.exception != 0) {
        return exceptionAnswer(address, function, outcome.exception);
    }
    std::vector<std::uint8_t> a(2 + outcome.data.size());
    a[0] = address;
    a[1] = function;
    std::copy(outcome.data.begin(), outcome.data.end(), a.begin() + 2);
    appendCrc(a);
    return a;
}

// Performs a well-formed request on the model and answers the data bytes, or an exception code.
SimulatedGauge::Outcome SimulatedGauge::carryOut(std::span<const std::uint8_t> request) {
    const std::uint8_t function = request[1];
    const std::uint8_t item = request.size() > 2 ? request[2] : 0;
    switch (function) {
        case BusFunction::ReadCoefficient: {
            const auto it = model_.coefficients.find(item);
            return it == model_.coefficients.end() ? Outcome{{}, kIllegalAddress} : Outcome{bigEndian(it->second), 0};
        }
        case BusFunction::WriteCoefficient: {
            const auto it = model_.coefficients.find(item);
            if (it == model_.coefficients.end()) {
                return {{}, kIllegalAddress};
            }
            it->second = static_cast<std::uint32_t>(GetBigEndianInt32(&request[3]));
            return {{item}, 0};
        }
        case BusFunction::Identify: {
            const GaugeIdentity &id = model_.identity;
            return {{id.deviceClass, id.deviceGroup, id.firmwareYear, id.firmwareWeek, id.unused, id.state}, 0};
        }
        case BusFunction::ReadSerialNumber:
            return {bigEndian(static_cast<std::uint32_t>(model_.serialNumber)), 0};
        case BusFunction::ReadChannel: {
            if (source_ != nullptr && model_.channels.contains(item)) {
                source_->refresh(item, model_);
            }
            const auto it = model_.channels.find(item);
            if (it == model_.channels.end()) {
                return {{}, kIllegalAddress};
            }
            std::vector<std::uint8_t> data = bigEndian(SingleBits(it->second.value));
            data.push_back(it->second.status);
            return {data, 0};
        }
        case BusFunction::Command:
            return item == kCommandTakeAdjust ? Outcome{{0}, 0} : Outcome{{}, kIllegalValue};
        case BusFunction::ReadConfiguration: {
            const auto it = model_.indexes.find(item);
            return it == model_.indexes.end() ? Outcome{{}, kIllegalAddress}
                                              : Outcome{{it->second.begin(), it->second.end()}, 0};
        }
        case BusFunction::WriteConfiguration: {
            const auto it = model_.indexes.find(item);
            if (it == model_.indexes.end()) {
                return {{}, kIllegalAddress};
            }
            std::copy(request.begin() + 3, request.begin() + 8, it->second.begin());
            return {{item}, 0};
        }
        default:
            return {{}, kIllegalFunction};
    }
}
