// Events and gauges as JSON: every field of an event comes back as it went, and a malformed object is refused.
#include "records/records_json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

namespace {

// Checks the JSON form of recorded events, gauges and histories from both sides. Sample builders
// supply a full event and a snapshot of awkward values; the round-trip test alters a fresh event
// per case, sends it through eventObject, JSON text and eventOfObject, and compares the fields.
// The refusal test starts from an object the reader accepts and damages it in one way per case.
// The remaining tests pin literal keys and values, because a round trip alone would still pass if
// writer and reader changed together.
GaugeSnapshot oddSnapshot() {
    GaugeSnapshot s;
    s.memory.indexes = {{0, {0, 0, 0, 0, 0}}, {2, {1, 2, 3, 4, 5}}, {255, {255, 0x7F, 0x80, ' ', 0}}};
    // Coefficients are raw 32-bit patterns: 0x3F800000 is 1.0 as an IEEE 754 float, while
    // 0xFFFFFFFF and 0x7FC00001 are NaNs, whose exact bits could be lost if they travelled as
    // floating-point numbers.
    s.memory.coefficients = {{80, 0x3F800000U}, {64, 0xFFFFFFFFU}, {92, 0x7FC00001U}, {1, 0}};
    s.tarnText = QStringLiteral("[Configuration]\r\nUserChar1A=\u00e9\r\nFaktor1=1.5\r\n");
    return s;
}

// Leaves out the snapshots, code, step and message, so a case that needs them sets them itself.
RecordedEvent baseEvent() {
    RecordedEvent r;
    r.id = QStringLiteral("0b9e7d4c-1f2a-4c3b-8d5e-6f7a8b9c0d1e");
    r.event.kind = GaugeEventKind::UnitsWritten;
    r.event.deviceType = 8;
    r.event.identity = {10, 6, 11, 20};
    r.event.serialNumber = 4711;
    // The 678 milliseconds make a loss of sub-second precision visible.
    r.event.time = QDateTime(QDate(2026, 12, 17), QTime(9, 31, 5, 678), Qt::UTC);
    r.user = QStringLiteral("tech");
    r.host = QStringLiteral("bench-1");
    r.face = QStringLiteral("window");
    return r;
}

struct RoundTripCase {
    const char *name;
    std::function<void(RecordedEvent &)> change;
};

// Uses EXPECT throughout so that one run reports every differing field. A field added to the event
// must be added here too, or the round trip no longer proves that it survives.
void expectSame(const RecordedEvent &a, const RecordedEvent &b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.user, b.user);
    EXPECT_EQ(a.host, b.host);
    EXPECT_EQ(a.face, b.face);
    EXPECT_EQ(a.event.kind, b.event.kind);
    EXPECT_EQ(a.event.detail, b.event.detail);
    EXPECT_EQ(a.event.deviceType, b.event.deviceType);
    EXPECT_EQ(a.event.identity, b.event.identity);
    EXPECT_EQ(a.event.serialNumber, b.event.serialNumber);
    // QDateTime compares instants, so an event given in local time equals the same moment read
    // back in UTC.
    EXPECT_EQ(a.event.time, b.event.time);
    EXPECT_EQ(a.event.code, b.event.code);
    EXPECT_EQ(a.event.step, b.event.step);
    EXPECT_EQ(a.event.message, b.event.message);
    EXPECT_EQ(a.event.before, b.event.before);
    EXPECT_EQ(a.event.after, b.event.after);
}

TEST(RecordsJsonTest, EveryEventComesBackWhole) {
    const RoundTripCase cases[] = {
        {"plain", [](RecordedEvent &) {}},
        {"serial unknown", [](RecordedEvent &r) { r.event.serialNumber.reset(); }},
        {"serial extremes", [](RecordedEvent &r) { r.event.serialNumber = -2147483647 - 1; }},
        {"snapshots",
         [](RecordedEvent &r) {
             // One snapshot is full and the other present but empty. An empty snapshot must not
             // come back as an absent one, since an optional with a value never equals one
             // without.
             r.event.before = oddSnapshot();
             r.event.after = GaugeSnapshot{};
         }},
        {"failure",
         [](RecordedEvent &r) {
             r.event.kind = GaugeEventKind::ServiceFunction;
             // The lowest signed 16-bit value; the refusal test covers the other side with 40000,
             // which lies above 32767.
             r.event.code = -32768;
             r.event.step = QStringLiteral("F30 coefficient 80");
             r.event.message = QStringLiteral("Can`t open comport 3` 3");
         }},
        {"odd texts",
         [](RecordedEvent &r) {
             r.event.kind = GaugeEventKind::BackupKept;
             // Mixes quotes, a backslash, control characters and a character beyond U+FFFF, which
             // QString stores as two UTF-16 units, so both escaping and surrogate pairs are
             // exercised.
             r.event.detail = QStringLiteral("/home/tech/Bäck ups/\"a\"\\b\n\t\u00a0\U0001F321.Tarn");
             // QString treats null and empty as equal, so it is enough that this comes back as an
             // empty text.
             r.user = QString();
             r.host = QStringLiteral("{\"host\": 1}");
             r.face = QStringLiteral("command line");
         }},
        {"no time yet", [](RecordedEvent &r) { r.event.time = QDateTime(); }},
        {"time given in local time", [](RecordedEvent &r) { r.event.time = r.event.time.toLocalTime(); }},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.name);
        RecordedEvent event = baseEvent();
        c.change(event);
        // Going through text, not just the object, also tests number formatting, escaping and
        // UTF-8.
        const QByteArray text = QJsonDocument(eventObject(event)).toJson();
        const std::optional<RecordedEvent> back = eventOfObject(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(back) << text.toStdString();
        expectSame(*back, event);
    }
}

TEST(RecordsJsonTest, AnEventReadsAsDocumented) {
    RecordedEvent event = baseEvent();
    event.event.serialNumber.reset();
    // The nested braces fill the indexes, then the coefficients, then tarnText.
    event.event.before = GaugeSnapshot{{{{2, {1, 2, 3, 4, 5}}}, {{80, 0x3F800000U}}}, QStringLiteral("[C]")};
    const QJsonObject o = eventObject(event);
    // An unknown value is left out rather than written as null; the reader in turn refuses a null
    // serial number.
    EXPECT_FALSE(o.contains(QLatin1String("serialNumber")));
    EXPECT_FALSE(o.contains(QLatin1String("after")));
    EXPECT_EQ(o[QLatin1String("kind")], QStringLiteral("units-written"));
    EXPECT_EQ(o[QLatin1String("time")], QStringLiteral("2026-12-17T09:31:05.678Z"));
    EXPECT_EQ(o[QLatin1String("identity")], QJsonArray({10, 6, 11, 20}));
    // The result is written even when nothing failed, and has to be, because the reader refuses an
    // event without it.
    EXPECT_EQ(
        o[QLatin1String("result")],
        QJsonObject({{QStringLiteral("code"), 0}, {QStringLiteral("step"), ""}, {QStringLiteral("message"), ""}}));
    // Index and coefficient numbers become object keys and hence text. The five index bytes stay
    // numbers, while a coefficient is written as eight hex digits, so 0x3F800000 reads "3F800000".
    EXPECT_EQ(o[QLatin1String("before")],
              QJsonObject({{QStringLiteral("indexes"), QJsonObject{{QStringLiteral("2"), QJsonArray{1, 2, 3, 4, 5}}}},
                           {QStringLiteral("coefficients"), QJsonObject{{QStringLiteral("80"), "3F800000"}}},
                           {QStringLiteral("tarn"), "[C]"}}));
}

struct MalformedCase {
    const char *name;
    std::function<void(QJsonObject &)> change;
};

// toObject returns a copy, so the changed part has to be stored back into the outer object to take
// effect.
void setIn(QJsonObject &o, const char *outer, const char *inner, const QJsonValue &value) {
    QJsonObject part = o[QLatin1String(outer)].toObject();
    part[QLatin1String(inner)] = value;
    o[QLatin1String(outer)] = part;
}

TEST(RecordsJsonTest, MalformedObjectsAreRefused) {
    const auto drop = [](const char *key) { return [key](QJsonObject &o) { o.remove(QLatin1String(key)); }; };
    const auto set = [](const char *key, QJsonValue v) {
        return [key, v](QJsonObject &o) { o[QLatin1String(key)] = v; };
    };
    const auto setBefore = [](const char *part, QJsonValue v) {
        return [part, v](QJsonObject &o) { setIn(o, "before", part, v); };
    };
    // Several values sit just past a limit: 256 for a byte, and 4294967296, which is 2^32 and
    // would turn into serial number 0 if cut to 32 bits. The coefficient 1065353216 equals
    // 0x3F800000 but is refused because it is a number and not hex text.
    const MalformedCase cases[] = {
        {"empty object", [](QJsonObject &o) { o = {}; }},
        {"no id", drop("id")},
        {"no result", drop("result")},
        {"unknown kind", set("kind", "painted")},
        {"id a number", set("id", 7)},
        {"device type a text", set("deviceType", "8")},
        {"device type a fraction", set("deviceType", 8.5)},
        {"identity short", set("identity", QJsonArray{10, 6, 11})},
        {"identity byte too big", set("identity", QJsonArray{10, 6, 11, 256})},
        {"serial a fraction", set("serialNumber", 4711.5)},
        {"serial beyond 32 bits", set("serialNumber", 4294967296.0)},
        {"serial a text", set("serialNumber", "4711")},
        {"serial null", set("serialNumber", QJsonValue::Null)},
        {"time without zone", set("time", "2026-12-17T09:31:05.678")},
        {"time no time", set("time", "yesterday")},
        {"time impossible", set("time", "2026-02-30T09:31:05.678Z")},
        {"code beyond 16 bits", [](QJsonObject &o) { setIn(o, "result", "code", 40000); }},
        {"step missing", [](QJsonObject &o) { o[QLatin1String("result")] = QJsonObject{{"code", 0}, {"message", ""}}; }},
        {"before a text", set("before", "bytes")},
        {"index of four bytes", setBefore("indexes", QJsonObject{{"2", QJsonArray{1, 2, 3, 4}}})},
        {"index byte negative", setBefore("indexes", QJsonObject{{"2", QJsonArray{1, 2, 3, 4, -1}}})},
        {"index number a word", setBefore("indexes", QJsonObject{{"two", QJsonArray{1, 2, 3, 4, 5}}})},
        {"index number too big", setBefore("indexes", QJsonObject{{"256", QJsonArray{1, 2, 3, 4, 5}}})},
        {"coefficient of seven digits", setBefore("coefficients", QJsonObject{{"80", "3F80000"}})},
        {"coefficient a number", setBefore("coefficients", QJsonObject{{"80", 1065353216}})},
        {"tarn missing", [](QJsonObject &o) {
             QJsonObject before = o[QLatin1String("before")].toObject();
             before.remove(QLatin1String("tarn"));
             o[QLatin1String("before")] = before;
         }},
    };
    RecordedEvent event = baseEvent();
    event.event.before = oddSnapshot();
    const QJsonObject valid = eventObject(event);
    // The undamaged object must be accepted first; otherwise the refusals below could all stem
    // from some other fault in it.
    ASSERT_TRUE(eventOfObject(valid));
    for (const MalformedCase &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject o = valid;
        c.change(o);
        EXPECT_FALSE(eventOfObject(o)) << QJsonDocument(o).toJson().toStdString();
    }
}

TEST(RecordsJsonTest, HistoryHoldsEachGaugeWithItsEvents) {
    GaugeHistory history;
    // Filled by position, so the order must match the struct: 10 and 6 come out as class and
    // group, and the two times as first and last seen.
    history.gauge = {QStringLiteral("c1d2"),
                     4711,
                     8,
                     10,
                     6,
                     QStringLiteral("11.20"),
                     QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC),
                     QDateTime(QDate(2026, 12, 17), QTime(9, 31, 5, 678), Qt::UTC)};
    RecordedEvent identified = baseEvent();
    identified.event.kind = GaugeEventKind::Identified;
    RecordedEvent written = baseEvent();
    written.event.before = oddSnapshot();
    written.event.after = GaugeSnapshot{};
    history.events = {identified, written};

    // A history is an object with its gauges under "gauges", whereas gaugesJson further down
    // yields a bare array.
    const QJsonObject gauge = QJsonDocument::fromJson(historyJson({history}))[QLatin1String("gauges")][0].toObject();
    EXPECT_EQ(gauge[QLatin1String("serialNumber")], 4711);
    EXPECT_EQ(gauge[QLatin1String("device")], QStringLiteral("SIKT (Leak)"));
    EXPECT_EQ(gauge[QLatin1String("firmware")], QStringLiteral("11.20"));
    // Milliseconds are written even when they are zero.
    EXPECT_EQ(gauge[QLatin1String("firstSeen")], QStringLiteral("2026-01-02T03:04:05.000Z"));
    const QJsonArray events = gauge[QLatin1String("events")].toArray();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0][QLatin1String("kind")], QStringLiteral("identified"));
    // An event inside a history has the same form as one on its own, so the same reader takes it.
    const std::optional<RecordedEvent> back = eventOfObject(events[1].toObject());
    ASSERT_TRUE(back);
    expectSame(*back, written);

    const QJsonArray gauges = QJsonDocument::fromJson(gaugesJson({history.gauge})).array();
    ASSERT_EQ(gauges.size(), 1);
    EXPECT_EQ(gauges[0][QLatin1String("lastSeen")], QStringLiteral("2026-12-17T09:31:05.678Z"));
    EXPECT_EQ(gauges[0][QLatin1String("class")], 10);
    EXPECT_EQ(gauges[0][QLatin1String("group")], 6);
    EXPECT_FALSE(gauges[0].toObject().contains(QLatin1String("events")));
}

}  // namespace
