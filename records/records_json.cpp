// Events and gauges as JSON: the documents of `gauges --json` and `history --json`, and the spool's events.
#include "records/records_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "gauge/device_type_table.h"

namespace {

QString timeText(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Only "2024-05-06T07:08:09.123Z": what timeText writes.
std::optional<QDateTime> timeOf(const QJsonValue &value) {
    static const QRegularExpression kUtc(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    if (!value.isString() || !kUtc.match(value.toString()).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time.toUTC()) : std::nullopt;
}

// A whole number within [low, high]; JSON numbers are doubles.
std::optional<qint64> integerOf(const QJsonValue &value, qint64 low, qint64 high) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double v = value.toDouble();
    if (!std::isfinite(v) || v != std::floor(v) || v < double(low) || v > double(high)) {
        return std::nullopt;
    }
    return static_cast<qint64>(v);
}

std::optional<QString> stringOf(const QJsonObject &object, const char *key) {
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<int> numberKeyOf(const QString &key) {
    static const QRegularExpression kNumber(QStringLiteral("^\\d{1,3}$"));
    return kNumber.match(key).hasMatch() && key.toInt() <= 255 ? std::optional<int>(key.toInt()) : std::nullopt;
}

QJsonObject snapshotObject(const GaugeSnapshot &snapshot) {
    QJsonObject indexes;
    for (const auto &[index, bytes] : snapshot.memory.indexes) {
        QJsonArray array;
        for (const std::uint8_t b : bytes) {
            array.append(int(b));
        }
        indexes.insert(QString::number(index), array);
    }
    QJsonObject coefficients;
    for (const auto &[number, bits] : snapshot.memory.coefficients) {
        coefficients.insert(QString::number(number), QStringLiteral("%1").arg(bits, 8, 16, QLatin1Char('0')).toUpper());
    }
    return {{QStringLiteral("indexes"), indexes},
            {QStringLiteral("coefficients"), coefficients},
            {QStringLiteral("tarn"), snapshot.tarnText}};
}

std::optional<GaugeSnapshot> snapshotOfObject(const QJsonValue &value) {
    static const QRegularExpression kBits(QStringLiteral("^[0-9A-F]{8}$"));
    const QJsonObject object = value.toObject();
    const std::optional<QString> tarn = stringOf(object, "tarn");
    const QJsonValue indexes = object.value(QLatin1String("indexes"));
    const QJsonValue coefficients = object.value(QLatin1String("coefficients"));
    if (!value.isObject() || !tarn || !indexes.isObject() || !coefficients.isObject()) {
        return std::nullopt;
    }
    GaugeSnapshot snapshot{{}, *tarn};
    const QJsonObject indexObject = indexes.toObject();
    for (auto it = indexObject.begin(); it != indexObject.end(); ++it) {
        const std::optional<int> index = numberKeyOf(it.key());
        const QJsonArray array = it.value().toArray();
        if (!index || !it.value().isArray() || array.size() != 5) {
            return std::nullopt;
        }
        std::array<std::uint8_t, 5> bytes{};
        for (qsizetype i = 0; i < 5; ++i) {
            const std::optional<qint64> b = integerOf(array.at(i), 0, 255);
            if (!b) {
                return std::nullopt;
            }
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*b);
        }
        snapshot.memory.indexes[*index] = bytes;
    }
    const QJsonObject coefficientObject = coefficients.toObject();
    for (auto it = coefficientObject.begin(); it != coefficientObject.end(); ++it) {
        const std::optional<int> number = numberKeyOf(it.key());
        if (!number || !it.value().isString() || !kBits.match(it.value().toString()).hasMatch()) {
            return std::nullopt;
        }
        snapshot.memory.coefficients[*number] = it.value().toString().toUInt(nullptr, 16);
    }
    return snapshot;
}

// "08.12" as year and week; nothing for other text.
std::pair<std::uint8_t, std::uint8_t> firmwareOf(const QString &firmware) {
    const QStringList parts = firmware.split(QLatin1Char('.'));
    if (parts.size() != 2) {
        return {0, 0};
    }
    return {static_cast<std::uint8_t>(parts[0].toUInt()), static_cast<std::uint8_t>(parts[1].toUInt())};
}

QJsonObject gaugeObject(const GaugeSummary &gauge) {
    const auto [year, week] = firmwareOf(gauge.firmware);
    const std::optional<DeviceKind> kind = lookupDeviceType(gauge.deviceClass, gauge.deviceGroup, year, week);
    return {{QStringLiteral("serialNumber"), gauge.serialNumber},
            {QStringLiteral("deviceType"), gauge.deviceType},
            {QStringLiteral("device"), kind ? kind->label : QStringLiteral("Device type %1").arg(gauge.deviceType)},
            {QStringLiteral("class"), int(gauge.deviceClass)},
            {QStringLiteral("group"), int(gauge.deviceGroup)},
            {QStringLiteral("firmware"), gauge.firmware},
            {QStringLiteral("firstSeen"), timeText(gauge.firstSeen)},
            {QStringLiteral("lastSeen"), timeText(gauge.lastSeen)}};
}

}  // namespace

QJsonObject eventObject(const RecordedEvent &recorded) {
    const GaugeEvent &e = recorded.event;
    QJsonArray identity;
    for (const std::uint8_t b : e.identity) {
        identity.append(int(b));
    }
    QJsonObject object{{QStringLiteral("id"), recorded.id},
                       {QStringLiteral("kind"), eventKindName(e.kind)},
                       {QStringLiteral("detail"), e.detail},
                       {QStringLiteral("deviceType"), e.deviceType},
                       {QStringLiteral("identity"), identity},
                       {QStringLiteral("user"), recorded.user},
                       {QStringLiteral("host"), recorded.host},
                       {QStringLiteral("face"), recorded.face},
                       {QStringLiteral("result"), QJsonObject{{QStringLiteral("code"), int(e.code)},
                                                              {QStringLiteral("step"), e.step},
                                                              {QStringLiteral("message"), e.message}}}};
    if (e.time.isValid()) {
        object.insert(QStringLiteral("time"), timeText(e.time));
    }
    if (e.serialNumber) {
        object.insert(QStringLiteral("serialNumber"), *e.serialNumber);
    }
    if (e.before) {
        object.insert(QStringLiteral("before"), snapshotObject(*e.before));
    }
    if (e.after) {
        object.insert(QStringLiteral("after"), snapshotObject(*e.after));
    }
    // A snapshot damaged or forged, by its key alone: its content is never shown.
    if (!recorded.damaged.before.isEmpty()) {
        object.insert(QStringLiteral("beforeDamaged"), recorded.damaged.before);
    }
    if (!recorded.damaged.after.isEmpty()) {
        object.insert(QStringLiteral("afterDamaged"), recorded.damaged.after);
    }
    return object;
}

std::optional<RecordedEvent> eventOfObject(const QJsonObject &object) {
    RecordedEvent recorded;
    GaugeEvent &e = recorded.event;
    const std::optional<QString> id = stringOf(object, "id"), kindName = stringOf(object, "kind"),
                                 detail = stringOf(object, "detail"), user = stringOf(object, "user"),
                                 host = stringOf(object, "host"), face = stringOf(object, "face");
    const std::optional<GaugeEventKind> kind = kindName ? eventKindOf(*kindName) : std::nullopt;
    const std::optional<qint64> deviceType =
        integerOf(object.value(QLatin1String("deviceType")), 0, std::numeric_limits<int>::max());
    const QJsonValue identity = object.value(QLatin1String("identity"));
    const QJsonObject result = object.value(QLatin1String("result")).toObject();
    const std::optional<qint64> code =
        integerOf(result.value(QLatin1String("code")), std::numeric_limits<BusResult>::min(),
                  std::numeric_limits<BusResult>::max());
    const std::optional<QString> step = stringOf(result, "step"), message = stringOf(result, "message");
    if (!id || !kind || !detail || !user || !host || !face || !deviceType || !identity.isArray() ||
        identity.toArray().size() != 4 || !code || !step || !message) {
        return std::nullopt;
    }
    recorded.id = *id;
    recorded.user = *user;
    recorded.host = *host;
    recorded.face = *face;
    e.kind = *kind;
    e.detail = *detail;
    e.deviceType = static_cast<int>(*deviceType);
    e.code = static_cast<BusResult>(*code);
    e.step = *step;
    e.message = *message;
    for (qsizetype i = 0; i < 4; ++i) {
        const std::optional<qint64> b = integerOf(identity.toArray().at(i), 0, 255);
        if (!b) {
            return std::nullopt;
        }
        e.identity[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*b);
    }
    if (object.contains(QLatin1String("time"))) {
        const std::optional<QDateTime> time = timeOf(object.value(QLatin1String("time")));
        if (!time) {
            return std::nullopt;
        }
        e.time = *time;
    }
    if (object.contains(QLatin1String("serialNumber"))) {
        const std::optional<qint64> serial =
            integerOf(object.value(QLatin1String("serialNumber")), std::numeric_limits<std::int32_t>::min(),
                      std::numeric_limits<std::int32_t>::max());
        if (!serial) {
            return std::nullopt;
        }
        e.serialNumber = static_cast<std::int32_t>(*serial);
    }
    for (const auto &[key, snapshot] : {std::pair{"before", &e.before}, std::pair{"after", &e.after}}) {
        if (object.contains(QLatin1String(key))) {
            if (!(*snapshot = snapshotOfObject(object.value(QLatin1String(key))))) {
                return std::nullopt;
            }
        }
    }
    return recorded;
}

QByteArray gaugesJson(const std::vector<GaugeSummary> &gauges) {
    QJsonArray array;
    for (const GaugeSummary &gauge : gauges) {
        array.append(gaugeObject(gauge));
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray historyJson(const std::vector<GaugeHistory> &histories) {
    QJsonArray gauges;
    for (const GaugeHistory &history : histories) {
        QJsonObject gauge = gaugeObject(history.gauge);
        QJsonArray events;
        for (const RecordedEvent &event : history.events) {
            events.append(eventObject(event));
        }
        gauge.insert(QStringLiteral("events"), events);
        gauges.append(gauge);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("gauges"), gauges}}).toJson(QJsonDocument::Indented);
}
