#include "gauge/live_values_csv.h"

#include <charconv>

QByteArray shortestReal(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QByteArray(text, static_cast<qsizetype>(end - text));
}

QByteArray liveValuesCsvHeader() {
    return QByteArrayLiteral(
        "time,seconds,P1 [bar],P2 [bar],TOB1 [\xC2\xB0"
        "C],TOB2 [\xC2\xB0"
        "C],T [\xC2\xB0"
        "C]\r\n");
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
