// Watching the gauge: the live chart, the recording into a CSV file, and the traffic monitor.
#include <gtest/gtest.h>

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

#include "buslink/device_data_map.h"
#include "gauge/live_values_csv.h"
#include "sim/fault_rule.h"
#include "tests/support/form_fixture.h"
#include "window/chart_window.h"
#include "window/traffic_window.h"

namespace {

// These tests trigger the ticks by hand. Recording, chart and traffic window are switched on
// before the start or the read they observe, so that they catch it from its first tick or
// exchange.
class LiveWatchTest : public FormFixture {
protected:
    void startMonitoring() {
        selectPort(3);
        form().General->SpeedButtonOnline->setChecked(true);
        form().SpeedButtonOnlineClick();
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(form().Timer1->isActive());
    }
    void stopMonitoring() {
        form().General->SpeedButtonOnline->setChecked(false);
        form().SpeedButtonOnlineClick();
    }
    void record(const QString &fileName) {
        // The file name must be waiting in the host before the click asks for one.
        host.nextFileName = fileName;
        form().RecordClick();
    }
    // Splitting at the newlines leaves an empty piece after the last one. takeLast() removes it,
    // and its being empty proves that the file does not end in the middle of a row.
    QList<QByteArray> csvRows(const QString &fileName) const {
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QByteArray> rows = file.readAll().split('\n');
        EXPECT_TRUE(rows.takeLast().isEmpty());  // the last row is complete
        return rows;
    }
};

// Every tick of a monitoring run is in the file, in order, with the values the gauge sent.
TEST_F(LiveWatchTest, RecordingHoldsEveryTickWithTheGaugesValues) {
    useGauge(8);  // P1, P2, TOB2 and T, no TOB1
    const QString csv = dir.filePath(QStringLiteral("live.csv"));
    record(csv);
    startMonitoring();
    // Negative, very small and large values are included, and each is compared by its
    // shortestReal() text, so digits lost on the way to the file show up.
    const float p1[] = {1.5F, 2.25F, -0.125F, 3.0e-5F, 12345.678F};
    for (const float v : p1) {
        gauge.model().channels[Channel::P1].value = v;
        clock.advance(250);
        form().OnTimer1();
    }
    EXPECT_EQ(form().RecordingLabel->text(), QStringLiteral("Recording live.csv: 5 rows"));
    stopMonitoring();
    form().OnTimer1();  // no tick after the end
    EXPECT_EQ(form().RecordingLabel->text(), QStringLiteral("Recorded live.csv: 5 rows"));

    const QList<QByteArray> rows = csvRows(csv);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0] + '\n', liveValuesCsvHeader());
    const GaugeModel &m = gauge.model();
    // Starting at -0.25 lets the first row pass through the same check as the others: it must lie
    // at -0.25 + 0.25 = 0 s or later.
    double lastSeconds = -0.25;  // the first row is at 0 s
    for (int i = 0; i < 5; ++i) {
        // chopped(1) drops the character that stands before the newline. Left in place, it would
        // cling to the last column, T, and spoil that comparison.
        const QList<QByteArray> f = rows[i + 1].chopped(1).split(',');
        ASSERT_EQ(f.size(), 7) << i;
        EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(f[0]), Qt::ISODateWithMs).isValid()) << f[0].data();
        EXPECT_GE(f[1].toDouble(), lastSeconds + 0.25) << i;  // the virtual clock, from the first row
        lastSeconds = f[1].toDouble();
        // P1 changed before each tick, so its expected values come from the array. The other
        // channels stayed the same, so the model still holds what was sent.
        EXPECT_EQ(f[2], shortestReal(p1[i])) << i;
        EXPECT_EQ(f[3], shortestReal(m.channels.at(Channel::P2).value));
        EXPECT_EQ(f[4], QByteArray());  // TOB1: the gauge has none
        EXPECT_EQ(f[5], shortestReal(m.channels.at(Channel::Tob2).value));
        EXPECT_EQ(f[6], shortestReal(m.channels.at(Channel::T).value));
    }
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
}

TEST_F(LiveWatchTest, FileThatCannotBeWrittenSaysSoAndMonitoringGoesOn) {
    // The folder "missing" was not created, so the file cannot be opened. The message is expected
    // right after the click, before monitoring starts.
    record(dir.filePath(QStringLiteral("missing/live.csv")));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].startsWith(QStringLiteral("Cannot write the file ")))
        << host.messages[0].toStdString();
    startMonitoring();
    gauge.model().channels[Channel::P1].value = 4.0F;
    form().OnTimer1();
    EXPECT_TRUE(form().Timer1->isActive());
    EXPECT_EQ(form().General->PanelP1->text(), QStringLiteral("4.000"));
}

TEST_F(LiveWatchTest, ChartShowsTheGaugesChannelsAndExportsThem) {
    useGauge(8);
    form().ViewChartClick();
    auto *chart = dynamic_cast<ChartWindow *>(form().Chart);
    ASSERT_NE(chart, nullptr);
    startMonitoring();
    for (int i = 0; i < 3; ++i) {
        form().OnTimer1();
    }
    // Lets pending chart updates run before the curves are counted.
    QCoreApplication::processEvents();
    QStringList inChart;
    for (QAbstractSeries *s : chart->ChartView->chart()->series()) {
        inChart << s->name();
    }
    EXPECT_EQ(inChart, (QStringList{"P1", "P2", "TOB2", "T"}));
    EXPECT_EQ(chart->curve(0)->count(), 3);
    // Widening a float to double is exact, so the values can be compared for equality.
    EXPECT_EQ(chart->curve(0)->at(2).y(), static_cast<double>(gauge.model().channels.at(Channel::P1).value));
    const double last = *chart->series().lastMs();
    EXPECT_TRUE(chart->valuesAt(last).contains(QStringLiteral("  P1 1.2345 bar  P2 0.0120 bar  TOB2 10.5 \u00B0C")))
        << chart->valuesAt(last).toStdString();

    // Paused, the curves stand still while the values keep coming.
    chart->PauseBox->setChecked(true);
    form().OnTimer1();
    QCoreApplication::processEvents();
    EXPECT_EQ(chart->curve(0)->count(), 3);
    // curve() is what is drawn and series() what is stored: the fourth tick is stored while the
    // drawn curve stays at 3 points. Clearing the box must add the missing point at once, without
    // a turn of the event loop.
    EXPECT_EQ(chart->series().size(0), 4U);
    chart->PauseBox->setChecked(false);
    EXPECT_EQ(chart->curve(0)->count(), 4);

    for (const char *name : {"chart.png", "chart.svg"}) {
        host.nextFileName = dir.filePath(QString::fromLatin1(name));
        form().ExportChartClick();
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        // A PNG file begins with the byte 0x89 and the letters PNG. The escape in the literal ends
        // before the P, which is no hexadecimal digit.
        EXPECT_TRUE(bytes.startsWith("\x89PNG") || bytes.contains("<svg")) << name;
    }
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
}

TEST_F(LiveWatchTest, TrafficMonitorDecodesTheExchangesOfARead) {
    // Only the first serial number request goes unanswered, so the repeat succeeds and the read
    // goes on. Row 1 below is the failure and row 2 the repeat.
    gauge.addFault(*FaultRule::parse("silence function=69 at=1"));
    form().ViewTrafficClick();
    TrafficWindow *traffic = form().Traffic;
    ASSERT_NE(traffic, nullptr);
    EXPECT_TRUE(traffic->watching());
    selectPort(3);
    read();
    TrafficModel &model = traffic->model();
    ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), gauge.traffic().size());
    const auto cell = [&](int row, int column) {
        return model.data(model.index(row, column), Qt::DisplayRole).toString();
    };
    EXPECT_EQ(cell(0, TrafficModel::Meaning), QStringLiteral("F48 identification: read 0A 05 0D 1E 00 00"));
    // The second byte is the function number: 0x30 = 48, shown as F48 in the meaning.
    EXPECT_EQ(cell(0, TrafficModel::Request), QStringLiteral("FA 30 04 43"));
    EXPECT_EQ(cell(0, TrafficModel::Echo), QStringLiteral("echo complete"));
    EXPECT_EQ(cell(0, TrafficModel::Result), QStringLiteral("0 ok"));
    EXPECT_EQ(cell(1, TrafficModel::Meaning), QStringLiteral("F69 serial number"));
    EXPECT_EQ(cell(1, TrafficModel::Result), QStringLiteral("-4 no answer"));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(cell(2, TrafficModel::Meaning), QStringLiteral("F69 serial number: read 41288"));
    QStringList meanings;
    for (int row = 0; row < model.rowCount(); ++row) {
        meanings << cell(row, TrafficModel::Meaning);
    }
    EXPECT_TRUE(meanings.contains(QStringLiteral("F30 coefficient 81 (pressure range max): read 16")));
    EXPECT_TRUE(meanings.contains(QStringLiteral("F100 index 17 (display): read 00 7F 1F 00 14")))
        << meanings.join('\n').toStdString();

    // A shown row ends in a newline, so one newline means one row, the unanswered request.
    traffic->FailuresOnlyBox->setChecked(true);
    EXPECT_EQ(traffic->shownText().count(QChar('\n')), 1);
    // The box is cleared before the function is chosen: the one failure is an F69 exchange, so
    // both filters together would leave no F100 row to check.
    traffic->FailuresOnlyBox->setChecked(false);
    traffic->FunctionBox->setCurrentIndex(traffic->FunctionBox->findText(QStringLiteral("F100")));
    const QStringList f100 = traffic->shownText().split(QChar('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(f100.isEmpty());
    for (const QString &line : f100) {
        EXPECT_TRUE(line.contains(QStringLiteral("\tF100 index "))) << line.toStdString();
    }
    host.nextFileName = dir.filePath(QStringLiteral("traffic.txt"));
    // The F100 filter is still set, so the file must hold the filtered rows and not the whole log.
    form().SaveTrafficClick();
    QFile saved(dir.filePath(QStringLiteral("traffic.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), traffic->shownText());

    // Closed, it watches nothing.
    traffic->close();
    // Closing must neither delete the window nor empty its model, because the test goes on using
    // both and compares the row count across another read.
    EXPECT_FALSE(traffic->watching());
    const int rows = model.rowCount();
    read();
    EXPECT_EQ(model.rowCount(), rows);
}

}  // namespace
