// The records: what recording one event costs (committed and synced, as after every change to a gauge), and
// the queries of the history on 10 000 gauges with 50 events each. SQLite always; PostgreSQL when the libpq
// environment names a server and PRESVIK_BENCH_POSTGRES=1 (scripts/bench runs it with a throw-away server).
// Prints each figure with its ratio to its goal: under 2 ms per event on SQLite, the gauge list under 50 ms,
// one gauge's history under 10 ms.
// Usage: presvik-bench-records [--gauges N]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "gauge/display_memory.h"
#include "records/gauge_records.h"
#include "records/records_database.h"

namespace {

constexpr int kEventsPerGauge = 50;
constexpr int kRecordedEvents = 300;
constexpr double kRecordGoalMs = 2.0;
constexpr double kListGoalMs = 50.0;
constexpr double kHistoryGoalMs = 10.0;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The display configuration of a gauge of type 4, its bytes varied by `seed` so that gauges differ; made once
// per seed, since making its *.Tarn text is the slow part of filling the database.
GaugeSnapshot displaySnapshot(int seed) {
    static std::map<int, GaugeSnapshot> made;
    if (const auto it = made.find(seed); it != made.end()) {
        return it->second;
    }
    UnitConfigurationWrite c;
    c.minutes = static_cast<std::uint8_t>(1 + seed % 60);
    c.factors = {1.0F + static_cast<float>(seed % 1000) / 1000.0F, 2.0F, 3.0F, 4.0F, 5.0F};
    return made[seed] = snapshotOf(4, displayMemoryOf(4, c));
}

// A gauge's life: identified and read again and again, its Units page read, and written now and then.
RecordedEvent eventOf(std::int32_t serial, int n, const QDateTime &start) {
    static const GaugeEventKind kCycle[] = {GaugeEventKind::Identified, GaugeEventKind::InformationRead,
                                            GaugeEventKind::UnitsRead, GaugeEventKind::Identified,
                                            GaugeEventKind::UnitsWritten};
    RecordedEvent r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.user = QStringLiteral("bench");
    r.host = QStringLiteral("bench-host");
    r.face = QStringLiteral("command line");
    GaugeEvent &e = r.event;
    e.kind = kCycle[n % 5];
    e.deviceType = 4;
    e.identity = {20, 1, 8, 12};
    e.serialNumber = serial;
    e.time = start.addSecs(static_cast<qint64>(n) * 3600 + serial % 3600);
    if (e.kind == GaugeEventKind::UnitsRead) {
        e.after = displaySnapshot(serial + n / 5);
    } else if (e.kind == GaugeEventKind::UnitsWritten) {
        e.before = displaySnapshot(serial + n / 5);
        e.after = displaySnapshot(serial + n / 5 + 1);
    }
    return r;
}

// One statement on the server's "postgres" database, reached through libpq's PG* environment.
bool onServer(const QString &statement, QString &problem) {
    const QString connection = QStringLiteral("records-bench-server");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setDatabaseName(QStringLiteral("postgres"));
        QSqlQuery query(db);
        if (!db.open() || !query.exec(statement)) {
            problem = db.isOpen() ? query.lastError().text() : db.lastError().text();
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return problem.isEmpty();
}

template <class Work>
double timedMs(Work work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

bool bench(const char *name, const RecordsLocation &location, const QString &spool, int gauges) {
    const QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
    QString problem;

    // Recording one event at a time through the faces' path: each committed and synced before the next.
    GaugeRecords records(location, spool);
    std::vector<double> recordMs;
    for (int i = 0; i < kRecordedEvents; ++i) {
        const RecordedEvent event = eventOf(900000 + i % 10, i, start);
        GaugeRecords::RecordResult result;
        recordMs.push_back(timedMs([&] { result = records.record(event); }));
        if (result.outcome != GaugeRecords::Outcome::Recorded) {
            std::printf("records %s: not recorded: %s\n", name, qPrintable(result.problem));
            return false;
        }
    }
    const double perEvent = median(recordMs);
    std::printf("records %s record: %.3f ms per event (median of %d), %.2f of the %.0f ms goal\n", name, perEvent,
                kRecordedEvents, perEvent / kRecordGoalMs, kRecordGoalMs);

    // The history of many gauges, filled in large transactions.
    RecordsDatabase database(location);
    QElapsedTimer fill;
    fill.start();
    std::vector<RecordedEvent> batch;
    for (int g = 0; g < gauges; ++g) {
        for (int n = 0; n < kEventsPerGauge; ++n) {
            batch.push_back(eventOf(1000000 + g, n, start));
        }
        if (batch.size() >= 5000 || g + 1 == gauges) {
            int added = 0;
            if (!database.insertAll(batch, added, problem)) {
                std::printf("records %s: fill failed: %s\n", name, qPrintable(problem));
                return false;
            }
            batch.clear();
        }
    }
    std::printf("records %s fill: %d gauges with %d events each in %.1f s\n", name, gauges, kEventsPerGauge,
                static_cast<double>(fill.elapsed()) / 1000.0);

    std::vector<double> listMs, searchMs, historyMs;
    std::size_t listed = 0, found = 0, events = 0;
    for (int round = 0; round < 9; ++round) {
        listMs.push_back(timedMs([&] { listed = database.gauges(QString(), problem).size(); }));
        searchMs.push_back(timedMs([&] { found = database.gauges(QStringLiteral("10042"), problem).size(); }));
        const std::int32_t serial = 1000000 + (round * 997) % gauges;
        historyMs.push_back(timedMs([&] {
            const std::vector<GaugeHistory> h = database.history(serial, problem);
            events = h.empty() ? 0 : h.front().events.size();
        }));
    }
    std::printf("records %s gauges: %.1f ms for the list of %zu gauges, %.2f of the %.0f ms goal\n", name,
                median(listMs), listed, median(listMs) / kListGoalMs, kListGoalMs);
    std::printf("records %s search: %.1f ms for %zu gauges found by serial number, %.2f of the %.0f ms goal\n", name,
                median(searchMs), found, median(searchMs) / kListGoalMs, kListGoalMs);
    std::printf("records %s history: %.2f ms for one gauge's %zu events, %.2f of the %.0f ms goal\n", name,
                median(historyMs), events, median(historyMs) / kHistoryGoalMs, kHistoryGoalMs);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured
    const QStringList args = QCoreApplication::arguments();
    const int gauges = args.size() > 2 && args[1] == QStringLiteral("--gauges") ? std::max(10, args[2].toInt()) : 10000;

    QTemporaryDir dir;
    QString problem;
    const std::optional<RecordsLocation> sqlite =
        parseRecordsLocation(dir.filePath(QStringLiteral("records.sqlite")), problem);
    bool ok = sqlite && bench("sqlite", *sqlite, dir.filePath(QStringLiteral("spool.sqlite")), gauges);

    if (qEnvironmentVariable("PRESVIK_BENCH_POSTGRES") == QLatin1String("1")) {
        // A database of its own on the server the environment names, dropped at the end.
        const QString name = QStringLiteral("presvik_bench_%1").arg(QCoreApplication::applicationPid());
        const std::optional<RecordsLocation> postgres =
            parseRecordsLocation(QStringLiteral("postgresql:///") + name, problem);
        if (!postgres || !onServer(QStringLiteral("CREATE DATABASE ") + name, problem)) {
            std::printf("records postgresql: no database: %s\n", qPrintable(problem));
            return 1;
        }
        ok = bench("postgresql", *postgres, dir.filePath(QStringLiteral("spool-pg.sqlite")), gauges) && ok;
        QString dropped;
        onServer(QStringLiteral("DROP DATABASE ") + name + QStringLiteral(" WITH (FORCE)"), dropped);
    } else {
        std::printf(
            "records postgresql: skipped (set PRESVIK_BENCH_POSTGRES=1 with a server in the PG* environment)\n");
    }
    return ok ? 0 : 1;
}
