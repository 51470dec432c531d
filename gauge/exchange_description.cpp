/*
 * Turns a recorded bus exchange into readable text. The request supplies the function (byte 1) and
 * the item (byte 2), which are looked up in the name functions; the value comes from the request
 * for writes and from the answer for reads. Subject and value together form the meaning, to which
 * the full description adds the frames, echo, result and duration. Numbers without a name are
 * printed bare, and frames too short for a value give less text instead of being read past their
 * end.
 */
#include "gauge/exchange_description.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/gauge_values.h"
#include "gauge/live_values_csv.h"
#include "gauge/number_format.h"

namespace {

// An empty result means the number has no name; named() then leaves out the parentheses.
QString coefficientName(std::uint8_t n) {
    switch (n) {
        case Coefficient::ZeroKey:
            return QStringLiteral("zero key offset");
        case Coefficient::AdjustZero:
            return QStringLiteral("adjust zero");
        case Coefficient::AdjustGain:
            return QStringLiteral("adjust gain");
        case Coefficient::PressureRangeMin:
            return QStringLiteral("pressure range min");
        case Coefficient::PressureRangeMax:
            return QStringLiteral("pressure range max");
        case Coefficient::TemperatureRangeMin:
            return QStringLiteral("temperature range min");
        case Coefficient::TemperatureRangeMax:
            return QStringLiteral("temperature range max");
        case Coefficient::Resolution:
            return QStringLiteral("resolution");
        default:
            // Relies on the factors of the user units having consecutive numbers:
            // userUnitFactor(1) + 2 gives "user unit 3 factor".
            if (n >= Coefficient::userUnitFactor(1) && n <= Coefficient::userUnitFactor(kUserUnitCount)) {
                return QStringLiteral("user unit %1 factor").arg(n - Coefficient::userUnitFactor(1) + 1);
            }
            return QString();
    }
}

// The position found in kShownChannels is used to index kShownChannelNames, so the two tables must
// keep the same order and length. LeakTime is handled ahead of that lookup.
QString channelName(std::uint8_t n) {
    if (n == Channel::LeakTime) {
        return QStringLiteral("leak time");
    }
    const auto shown = std::find(kShownChannels.begin(), kShownChannels.end(), n);
    return shown == kShownChannels.end()
               ? QString()
               : QString::fromLatin1(kShownChannelNames[static_cast<std::size_t>(shown - kShownChannels.begin())]);
}

QString indexName(std::uint8_t n) {
    switch (n) {
        case ConfigIndex::ServiceCheck:
            return QStringLiteral("service check");
        case ConfigIndex::ChannelFlags:
            return QStringLiteral("channel flags");
        case ConfigIndex::ServiceGroup:
            return QStringLiteral("service group");
        case ConfigIndex::Scale:
            return QStringLiteral("scale");
        // The short and the full layout use different indexes for the same content, so they share
        // a name; the number printed beside it tells them apart.
        case ConfigIndex::FlagsShort:
        case ConfigIndex::Flags:
            return QStringLiteral("flags");
        case ConfigIndex::DisplayShort:
        case ConfigIndex::Display:
            return QStringLiteral("display");
        case ConfigIndex::LeakStopTime:
            return QStringLiteral("leak stop time");
        default:
            if (n >= ConfigIndex::userUnitChars(1) && n <= ConfigIndex::userUnitChars(kUserUnitCount)) {
                return QStringLiteral("user unit %1 characters").arg(n - ConfigIndex::userUnitChars(1) + 1);
            }
            return QString();
    }
}

// Index 17 with the name "display" gives "index 17 (display)", and with an empty name "index 17".
QString named(const QString &kind, std::uint8_t n, const QString &name) {
    return name.isEmpty() ? QStringLiteral("%1 %2").arg(kind).arg(n)
                          : QStringLiteral("%1 %2 (%3)").arg(kind).arg(n).arg(name);
}

QString hex(const std::vector<std::uint8_t> &bytes, std::size_t from, std::size_t count) {
    QStringList parts;
    // Stops at the end of the frame, so a short frame gives fewer pairs. Comparing i - from with
    // count, not i with from + count, avoids an overflow for a large count.
    for (std::size_t i = from; i < bytes.size() && i - from < count; ++i) {
        parts << QStringLiteral("%1").arg(bytes[i], 2, 16, QChar('0')).toUpper();
    }
    return parts.join(QChar(' '));
}

// A real on the wire is a 32-bit one: its shortest decimal that reads back as the same value ("1.2345"), not
// the digits of its double ("1.23450005054474").
QString singleText(float value) {
    // Nan and infinity skip the detour through the shortest decimal and go to the formatter as
    // they are.
    return formatGeneral15(std::isfinite(value) ? shortestReal(value).toDouble() : value);
}

QString realAt(const std::vector<std::uint8_t> &bytes, std::size_t at) {
    // A real takes four bytes, so at offset 3 the frame must have at least seven; otherwise the
    // text is empty.
    return at + 4 <= bytes.size() ? singleText(GetBigEndianSingle(&bytes[at])) : QString();
}

}  // namespace

// The switch has no default, so a compiler can warn when an enumerator is added without a text.
// The last return covers values outside the enumeration.
QString echoVerdictText(EchoVerdict echo) {
    switch (echo) {
        case EchoVerdict::NotRead:
            return QStringLiteral("echo not read");
        case EchoVerdict::Missing:
            return QStringLiteral("echo missing");
        case EchoVerdict::Partial:
            return QStringLiteral("echo partial");
        case EchoVerdict::Complete:
            return QStringLiteral("echo complete");
        case EchoVerdict::Garbled:
            return QStringLiteral("echo garbled");
    }
    return QString();
}

namespace {

// What the exchange wrote or read, from the request and, when it succeeded, the answer.
QString valueText(const ExchangeRecord &r) {
    const auto &q = r.request;
    const auto &a = r.answer;
    const std::uint8_t function = q.size() > 1 ? q[1] : 0;
    // The data of an answer starts at byte 2, after address and function, so a frame of two bytes
    // or fewer has nothing to show even when the result is 0.
    const bool answered = r.result == 0 && a.size() > 2;
    switch (function) {
        // Writes are described from the request whatever the result, so a failed write still shows
        // the value that was meant. Their data starts at byte 3, after the item.
        case BusFunction::WriteCoefficient:
        case BusFunction::Command:
            return QStringLiteral("write ") + realAt(q, 3);
        case BusFunction::WriteConfiguration:
            return QStringLiteral("write ") + hex(q, 3, 5);
        case BusFunction::ReadCoefficient:
            return answered ? QStringLiteral("read ") + realAt(a, 2) : QString();
        case BusFunction::ReadChannel:
            // The real fills bytes 2 to 5 and the status is byte 6, hence the minimum of seven
            // bytes.
            return answered && a.size() > 6 ? QStringLiteral("read %1 status %2").arg(realAt(a, 2)).arg(a[6])
                                            : QString();
        case BusFunction::ReadSerialNumber:
            // The number is a 32-bit integer in bytes 2 to 5, so six bytes are enough.
            return answered && a.size() >= 6 ? QStringLiteral("read %1").arg(GetBigEndianInt32(&a[2])) : QString();
        case BusFunction::ReadConfiguration:
            return answered ? QStringLiteral("read ") + hex(a, 2, 5) : QString();
        case BusFunction::Identify:
            return answered ? QStringLiteral("read ") + hex(a, 2, 6) : QString();
        default:
            return QString();
    }
}

}  // namespace

QString requestSubject(const std::vector<std::uint8_t> &request) {
    if (request.size() < 2) {
        return QStringLiteral("?");
    }
    const std::uint8_t function = request[1];
    const QString f = QStringLiteral("F%1").arg(function);
    // In a frame of four bytes, byte 2 already belongs to the CRC and would be printed as a false
    // item; from five bytes on it is the item.
    const std::uint8_t item = request.size() > 4 ? request[2] : 0;  // the CRC follows a request of two bytes
    switch (function) {
        case BusFunction::ReadCoefficient:
        case BusFunction::WriteCoefficient:
            return f + QChar(' ') + named(QStringLiteral("coefficient"), item, coefficientName(item));
        case BusFunction::ReadChannel:
            return f + QChar(' ') + named(QStringLiteral("channel"), item, channelName(item));
        case BusFunction::ReadConfiguration:
        case BusFunction::WriteConfiguration:
            return f + QChar(' ') + named(QStringLiteral("index"), item, indexName(item));
        case BusFunction::Command:
            return f + QStringLiteral(" command %1").arg(item);
        case BusFunction::Identify:
            // The same length limit tells the two forms of identification apart: anything beyond
            // the four bytes of the plain request is the code.
            return f + (request.size() > 4 ? QStringLiteral(" identification with code")
                                           : QStringLiteral(" identification"));
        case BusFunction::ReadSerialNumber:
            return f + QStringLiteral(" serial number");
        default:
            return f;
    }
}

QString resultMeaning(BusResult code) {
    switch (code) {
        case BusCode::Ok:
            return QStringLiteral("ok");
        case BusCode::Broadcast:
            return QStringLiteral("broadcast");
        case BusCode::PortError:
            return QStringLiteral("port error");
        case BusCode::WriteFailed:
            return QStringLiteral("write failed");
        case BusCode::ReadFailed:
            return QStringLiteral("read failed");
        case BusCode::NoAnswer:
            return QStringLiteral("no answer");
        case BusCode::BadAnswer:
            return QStringLiteral("bad answer");
        case BusCode::Interrupted:
            return QStringLiteral("interrupted");
        // Codes without a case of their own are shown by number: 2 gives "exception 2".
        default:
            return QStringLiteral("exception %1").arg(code);
    }
}

QString bytesText(const std::vector<std::uint8_t> &bytes) {
    return hex(bytes, 0, bytes.size());
}

// Without a value, as after a failed read, the subject stands alone and the colon is dropped.
QString exchangeMeaning(const ExchangeRecord &r) {
    const QString value = valueText(r);
    return value.isEmpty() ? requestSubject(r.request) : requestSubject(r.request) + QStringLiteral(": ") + value;
}

QString describeExchange(const ExchangeRecord &r) {
    QStringList parts{exchangeMeaning(r)};
    // The request and the echo state appear even when nothing came back; an empty answer becomes
    // "<- nothing", so the number of columns stays the same.
    parts << QStringLiteral("-> ") + bytesText(r.request) << echoVerdictText(r.echo)
          << (r.answer.empty() ? QStringLiteral("<- nothing") : QStringLiteral("<- ") + bytesText(r.answer))
          << QStringLiteral("%1 %2").arg(r.result).arg(resultMeaning(r.result))
          << QStringLiteral("%1 ms").arg(r.endMs - r.startMs);
    return parts.join(QStringLiteral(" | "));
}
