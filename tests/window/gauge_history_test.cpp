// The window's gauge records: what its commands did lands in the records database in use, the history window
// lists and compares it, and a set-up the gauge held goes back to it exactly.
#include <gtest/gtest.h>

#include "gauge/gauge_backup.h"
#include "gauge/units_form.h"
#include "records/event_recorder.h"
#include "records/gauge_records.h"
#include "records/records_schema.h"
#include "tests/support/form_fixture.h"
#include "tests/support/records_backends.h"
#include "window/about_dialog.h"
#include "window/gauge_history_window.h"

namespace {

class GaugeHistoryTest : public FormFixture {
protected:
    // The records of the gauge on the port, as another program reads them.
    std::vector<RecordedEvent> recorded(const QString &database) {
        QString problem;
        const std::optional<RecordsLocation> location = parseRecordsLocation(database, problem);
        EXPECT_TRUE(location) << problem.toStdString();
        GaugeRecords records(*location, dir.filePath(QStringLiteral("reader-spool.sqlite")));
        std::vector<GaugeHistory> histories = records.history(gauge.model().serialNumber, problem);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        return histories.size() == 1 ? histories.front().events : std::vector<RecordedEvent>{};
    }
    static const RecordedEvent *lastOf(const std::vector<RecordedEvent> &events, GaugeEventKind kind) {
        const auto it = std::find_if(events.rbegin(), events.rend(),
                                     [kind](const RecordedEvent &e) { return e.event.kind == kind; });
        return it == events.rend() ? nullptr : &*it;
    }
    // What the gauge holds now at the addresses of `memory`.
    GaugeMemory gaugeHolds(const GaugeMemory &memory) const {
        GaugeMemory held;
        for (const auto &entry : memory.indexes) {
            held.indexes[entry.first] = gauge.model().indexes.at(static_cast<std::uint8_t>(entry.first));
        }
        for (const auto &entry : memory.coefficients) {
            held.coefficients[entry.first] = gauge.model().coefficients.at(static_cast<std::uint8_t>(entry.first));
        }
        return held;
    }
    // A type 4 gauge on COM3, read, and written with a power-down delay of 7 minutes.
    void readAndWritePowerDown() {
        selectPort(3);
        read();
        UnitsForm f = form().Units->form();
        f.powerDown = QStringLiteral("7");
        form().Units->setForm(f);
        form().WriteButtonClick();
    }
    // The history window on the gauge, and the snapshot row of the last event of this kind.
    GaugeHistoryWindow &history() {
        form().GaugeHistory->trigger();
        GaugeHistoryWindow *window = form().History;
        EXPECT_NE(window, nullptr);
        if (window->GaugeList->topLevelItemCount() > 0) {
            window->GaugeList->setCurrentItem(window->GaugeList->topLevelItem(0));
        }
        return *window;
    }
    static QTreeWidgetItem *snapshotRow(GaugeHistoryWindow &window, const QString &kind, const QString &which) {
        for (int i = window.EventTree->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *event = window.EventTree->topLevelItem(i);
            for (int c = 0; event->text(1) == kind && c < event->childCount(); ++c) {
                if (event->child(c)->text(0) == which) {
                    return event->child(c);
                }
            }
        }
        ADD_FAILURE() << "no snapshot " << which.toStdString() << " of " << kind.toStdString();
        return nullptr;
    }
};

// The Write's events, in the database the settings file names: the backup kept, then the Write with the exact
// bytes it replaced and wrote.
TEST_F(GaugeHistoryTest, AWriteLeavesTheBackupAndTheBytesBeforeAndAfter) {
    const QString database = dir.filePath(QStringLiteral("lab.sqlite"));
    writeSettings("[Records]\r\nDatabase=" + database.toUtf8() + "\r\n");
    selectPort(3);
    read();
    const std::vector<RecordedEvent> afterRead = recorded(database);
    const RecordedEvent *reading = lastOf(afterRead, GaugeEventKind::UnitsRead);
    ASSERT_NE(reading, nullptr);
    ASSERT_TRUE(reading->event.after);
    const GaugeMemory held = gaugeHolds(reading->event.after->memory);
    EXPECT_EQ(reading->event.after->memory, held);

    UnitsForm f = form().Units->form();
    f.powerDown = QStringLiteral("7");
    form().Units->setForm(f);
    form().WriteButtonClick();
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join("|").toStdString();

    const std::vector<RecordedEvent> events = recorded(database);
    const RecordedEvent *written = lastOf(events, GaugeEventKind::UnitsWritten);
    const RecordedEvent *kept = lastOf(events, GaugeEventKind::BackupKept);
    ASSERT_TRUE(written && kept);
    EXPECT_LT(kept, written);  // recorded before the Write's own event
    ASSERT_TRUE(written->event.before && written->event.after);
    // Of what the Read found, the part the Write replaced; then what the gauge holds there now.
    const GaugeMemory replaced = written->event.before->memory;
    ASSERT_FALSE(replaced.empty());
    for (const auto &[index, bytes] : replaced.indexes) {
        EXPECT_EQ(bytes, held.indexes.at(index)) << "index " << index;
    }
    for (const auto &[number, bits] : replaced.coefficients) {
        EXPECT_EQ(bits, held.coefficients.at(number)) << "coefficient " << number;
    }
    EXPECT_EQ(written->event.after->memory, gaugeHolds(written->event.after->memory));
    EXPECT_NE(gaugeHolds(replaced), replaced);
    EXPECT_EQ(written->event.serialNumber, gauge.model().serialNumber);
    EXPECT_EQ(written->face, "window");
    EXPECT_EQ(written->user, EventRecorder::userName());

    const std::vector<BackupEntry> backups = listBackups(backupFolder);
    ASSERT_EQ(backups.size(), 1U);
    EXPECT_EQ(kept->event.detail, QString::fromStdString(backups.front().path.string()));
    EXPECT_EQ(kept->event.before->memory, backups.front().backup->held);
    EXPECT_FALSE(QFileInfo::exists(recordsDatabase));  // nothing in the default of this window
}

// The database in use is the settings file's for real gauges and the simulated gauge's own while its port is
// selected: the status bar and About name it, and the exit keeps the setting.
TEST_F(GaugeHistoryTest, TheDatabaseInUseFollowsThePortAndIsShown) {
    const QString database = dir.filePath(QStringLiteral("lab.sqlite"));
    writeSettings("[Records]\r\nDatabase=" + database.toUtf8() + "\r\n");
    catalog.entries.push_back({QStringLiteral("Simulated gauge"), QStringLiteral("COM5"), kSimulatedGaugePath});
    for (const auto &[port, inUse] : {std::pair{3, database}, std::pair{5, simulatedRecordsPath()}}) {
        SCOPED_TRACE(port);
        selectPort(port);
        read();
        EXPECT_TRUE(form().RecordsInUse->toolTip().endsWith(inUse)) << form().RecordsInUse->toolTip().toStdString();
        EXPECT_TRUE(QFileInfo::exists(inUse));
        form().About->trigger();
        EXPECT_TRUE(form().AboutBox->RecordsLabel->text().contains(">" + inUse + "</a>"))
            << form().AboutBox->RecordsLabel->text().toStdString();
        form().GaugeHistory->trigger();
        EXPECT_TRUE(form().History->windowTitle().endsWith("records: " + inUse));
    }
    destroyForm();
    EXPECT_TRUE(readSettings().contains("[Records]\r\nDatabase=" + database.toUtf8() + "\r\n"));
}

TEST_F(GaugeHistoryTest, TheHistoryListsTheGaugeAndComparesTwoSetUps) {
    readAndWritePowerDown();
    GaugeHistoryWindow &window = history();
    EXPECT_TRUE(window.windowTitle().endsWith("records: " + recordsDatabase));
    ASSERT_EQ(window.GaugeList->topLevelItemCount(), 1);
    EXPECT_EQ(window.GaugeList->topLevelItem(0)->text(0), QString::number(gauge.model().serialNumber));
    EXPECT_EQ(window.GaugeList->topLevelItem(0)->text(1), "SIKT");
    QStringList kinds;
    for (int i = 0; i < window.EventTree->topLevelItemCount(); ++i) {
        kinds << window.EventTree->topLevelItem(i)->text(1).section(':', 0, 0);
    }
    EXPECT_GT(kinds.indexOf("units-written"), kinds.indexOf("backup-kept")) << kinds.join(' ').toStdString();
    EXPECT_EQ(window.EventTree->topLevelItem(0)->text(2), "window");

    window.SearchEdit->setText(QStringLiteral("99999"));
    EXPECT_EQ(window.GaugeList->topLevelItemCount(), 0);
    window.SearchEdit->setText(QString::number(gauge.model().serialNumber));
    ASSERT_EQ(window.GaugeList->topLevelItemCount(), 1);
    window.GaugeList->setCurrentItem(window.GaugeList->topLevelItem(0));

    QTreeWidgetItem *before = snapshotRow(window, "units-written", "before");
    QTreeWidgetItem *after = snapshotRow(window, "units-written", "after");
    ASSERT_TRUE(before && after);
    after->setSelected(true);
    EXPECT_FALSE(window.CompareButton->isEnabled());
    before->setSelected(true);
    ASSERT_TRUE(window.CompareButton->isEnabled());
    EXPECT_FALSE(window.WriteBackButton->isEnabled());
    window.CompareButton->click();
    const QStringList lines = window.ComparisonText->toPlainText().split('\n');
    EXPECT_TRUE(lines.value(0).startsWith("From before units-written of ")) << lines.value(0).toStdString();
    EXPECT_TRUE(lines.contains("Power down after: 20 min -> 7 min")) << lines.join('|').toStdString();
}

// "Write this set-up back" goes the way of Restore: onto the gauge it was of, byte for byte; onto another gauge
// not at all.
struct WriteBackCase {
    const char *name;
    bool anotherGauge;
};
class WriteBackTest : public GaugeHistoryTest, public ::testing::WithParamInterface<WriteBackCase> {};

TEST_P(WriteBackTest, TheSetUpBeforeAWriteGoesBackExactlyToItsGaugeOnly) {
    readAndWritePowerDown();
    GaugeHistoryWindow &window = history();
    QTreeWidgetItem *before = snapshotRow(window, "units-written", "before");
    ASSERT_NE(before, nullptr);
    const std::vector<RecordedEvent> events = recorded(recordsDatabase);
    const GaugeMemory setUp = lastOf(events, GaugeEventKind::UnitsWritten)->event.before->memory;
    ASSERT_NE(gaugeHolds(setUp), setUp);
    const std::int32_t serial = gauge.model().serialNumber;
    if (GetParam().anotherGauge) {
        gauge.model().serialNumber = 815;
    }
    const GaugeMemory changed = gaugeHolds(setUp);
    host.messages.clear();
    host.questions.clear();
    before->setSelected(true);
    ASSERT_TRUE(window.WriteBackButton->isEnabled());
    window.WriteBackButton->click();

    ASSERT_FALSE(host.questions.isEmpty());
    EXPECT_TRUE(host.questions[0].startsWith(QStringLiteral("Write back what SIKT, serial number %1 held before "
                                                            "units-written (")
                                                 .arg(serial)))
        << host.questions[0].toStdString();
    if (GetParam().anotherGauge) {
        EXPECT_EQ(gaugeHolds(setUp), changed);
        EXPECT_EQ(host.messages, QStringList{QStringLiteral("This backup is of SIKT, serial number %1; the gauge on "
                                                            "the port is device type 4, serial number 815: nothing "
                                                            "was written.")
                                                 .arg(serial)});
    } else {
        EXPECT_EQ(gaugeHolds(setUp), setUp);
        EXPECT_TRUE(host.messages.value(0).startsWith("The backup was written back to the gauge."));
        EXPECT_NE(lastOf(recorded(recordsDatabase), GaugeEventKind::Restore), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Gauges, WriteBackTest,
                         ::testing::Values(WriteBackCase{"TheSameGauge", false}, WriteBackCase{"AnotherGauge", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A snapshot whose content is not what its hash says (changed behind the program's back) is neither shown, nor
// compared, nor written back: its row says so with its hash, and so does the window.
TEST_F(GaugeHistoryTest, ADamagedSnapshotIsNeitherShownNorWrittenBack) {
    readAndWritePowerDown();
    const std::vector<RecordedEvent> events = recorded(recordsDatabase);
    const RecordedEvent *written = lastOf(events, GaugeEventKind::UnitsWritten);
    ASSERT_TRUE(written && written->event.before);
    const QString hash = snapshotHash(*written->event.before);
    {
        QString problem;
        Tamper file(*parseRecordsLocation(recordsDatabase, problem));
        ASSERT_EQ(file.run(QStringLiteral("DROP TRIGGER snapshots_never_update")), QString());
        ASSERT_EQ(file.run(QStringLiteral("UPDATE snapshots SET memory = memory || ' ' WHERE hash = '%1'").arg(hash)),
                  QString());
    }
    GaugeHistoryWindow &window = history();
    QTreeWidgetItem *before = snapshotRow(window, "units-written", "before");
    QTreeWidgetItem *after = snapshotRow(window, "units-written", "after");
    ASSERT_TRUE(before && after);
    EXPECT_TRUE(before->text(1).startsWith("damaged or forged")) << before->text(1).toStdString();
    EXPECT_TRUE(before->toolTip(1).contains(hash));
    EXPECT_TRUE(window.ProblemLabel->text().contains("damaged or forged")) << window.ProblemLabel->text().toStdString();

    host.questions.clear();
    before->setSelected(true);
    EXPECT_FALSE(window.WriteBackButton->isEnabled());
    after->setSelected(true);
    EXPECT_FALSE(window.CompareButton->isEnabled());  // only one of the two is a set-up
    ASSERT_TRUE(window.WriteBackButton->isEnabled());
    before->setSelected(false);
    after->setSelected(false);
    before->setSelected(true);
    window.WriteBackButton->click();
    EXPECT_TRUE(host.questions.isEmpty()) << host.questions.join("|").toStdString();
}

// A database that cannot be written: the events wait in the spool and the user is told once, after the command.
TEST_F(GaugeHistoryTest, RecordsThatCannotBeWrittenAreSpooledAndToldOnce) {
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString database = dir.filePath(QStringLiteral("blocker/records.sqlite"));
    writeSettings("[Records]\r\nDatabase=" + database.toUtf8() + "\r\n");
    selectPort(3);
    read();
    read();
    ASSERT_EQ(host.messages.size(), 1) << host.messages.join("|").toStdString();
    EXPECT_TRUE(host.messages[0].startsWith("Records kept on this PC: the records database " + database +
                                            " cannot be written ("))
        << host.messages[0].toStdString();
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
    QString problem;
    GaugeRecords spool(*parseRecordsLocation(database, problem), defaultSpoolPath());
    EXPECT_GE(spool.spooled(problem), 6);  // two Reads of three events each
}

// A name the program refuses (here one that holds a password) keeps no records anywhere and says why once.
TEST_F(GaugeHistoryTest, ARefusedNameKeepsNoRecordsAndSaysSo) {
    writeSettings("[Records]\r\nDatabase=postgresql://tech:s3cret@lab.example/records\r\n");
    form().AfterFirstFrame();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].startsWith("The records database named in the settings file "));
    EXPECT_FALSE(host.messages[0].contains("s3cret"));
    EXPECT_EQ(form().RecordsInUse->text(), "Records: none kept");
    selectPort(3);
    read();
    EXPECT_EQ(host.messages.size(), 1) << host.messages.join("|").toStdString();
    EXPECT_FALSE(QFileInfo::exists(recordsDatabase));
}

}  // namespace
