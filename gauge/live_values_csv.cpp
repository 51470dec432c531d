/*
 * Builds the header and the rows of the CSV text as separate lines that must agree in the number
 * and order of their channel columns, which is why a row writes the comma of a channel even when
 * it has no value to put there.
 */
#include "gauge/live_values_csv.h"

#include <charconv>

QByteArray shortestReal(float value) {
    char text[32];
    // Without a precision to_chars gives the shortest form, so 0.1F becomes 0.1. It writes no
    // terminating zero; the length comes from the end pointer.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QByteArray(text, static_cast<qsizetype>(end - text));
}

QByteArray liveValuesCsvHeader() {
    QByteArray header = "time,seconds";
    for (std::size_t i = 0; i < kShownChannelNames.size(); ++i) {
        header += QByteArray(",") + kShownChannelNames[i] + " [" + kShownChannelUnits[i] + "]";
    }
    return header + "\r\n";
}

QByteArray liveValuesCsvRow(const QDateTime &time, double secondsSinceStart, const LiveValues &live,
                            std::uint8_t channelMask) {
    QByteArray row = time.toString(Qt::ISODateWithMs).toLatin1();
    row += ',' + QByteArray::number(secondsSinceStart, 'f', 3);
    for (std::size_t i = 0; i < live.channels.size(); ++i) {
        row += ',';
        const ChannelValue &c = live.channels[i];
        if ((channelMask & kShownChannelBits[i]) != 0 && c.value) {
            row += shortestReal(*c.value);
        }
    }
    return row + "\r\n";
}
