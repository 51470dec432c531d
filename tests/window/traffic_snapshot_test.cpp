// Every command of the window on every device type, clean and with the gauge falling silent in the middle:
// the frames on the line, the waits, the messages, the status texts and the controls that changed, compared
// with the snapshots in tests/traffic/. They pin what the program does, so that moving code cannot change it.
// PRESVIK_UPDATE_TRAFFIC=1 writes the snapshots anew (only when a change of behaviour is meant).
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <functional>
#include <map>

#include "sim/gauge_model.h"
#include "tests/support/form_fixture.h"

namespace {

using ControlStates = std::map<QString, QString>;

// The state of every named control a user can see or use.
ControlStates controlStates(TForm1 &form) {
    ControlStates states;
    // findChildren descends through the whole tree below the form, so controls on pages that are
    // not in front are collected as well.
    for (QWidget *w : form.findChildren<QWidget *>()) {
        const QString name = w->objectName();
        // The object name is the key of the result, so a widget without one cannot be recorded.
        // The qt_ prefix marks helper widgets that Qt creates inside its own controls.
        if (name.isEmpty() || name.startsWith(QStringLiteral("qt_"))) {
            continue;
        }
        QString state = w->isEnabled() ? QString() : QStringLiteral("disabled ");
        // The order of the casts matters: a QCheckBox is also a QAbstractButton, so it has to be
        // tried before the button branch, or a ticked box would read "down " instead of "[x] ".
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // isVisibleTo asks whether the label would show if the form were shown, so the answer
            // does not depend on the window being on screen.
            state += (label->isVisibleTo(&form) ? QString() : QStringLiteral("hidden ")) + label->text();
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            state += edit->text();
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            state += (box->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + box->text();
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            state += QString::number(combo->currentIndex()) + QStringLiteral(" ") + combo->currentText();
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            state += (button->isChecked() ? QStringLiteral("down ") : QString()) + button->text();
        } else if (auto *bar = qobject_cast<QProgressBar *>(w)) {
            state += QString::number(bar->value());
        } else {
            // Other widget classes, such as group boxes, get no entry; hiding one shows up through
            // the labels inside it.
            continue;
        }
        states[name] = state;
    }
    // Pages are keyed with the prefix "tab ", which keeps them apart from controls, and are looked
    // up by index because tab visibility belongs to the tab widget and not to the page.
    for (int i = 0; i < form.TabSheets->count(); ++i) {
        states[QStringLiteral("tab ") + form.TabSheets->widget(i)->objectName()] =
            form.TabSheets->isTabVisible(i) ? QStringLiteral("shown") : QStringLiteral("hidden");
    }
    states[QStringLiteral("current tab")] = form.TabSheets->currentWidget()->objectName();
    return states;
}

// Two upper-case digits per byte with a space between: {1, 48, 10} gives "01 30 0A", and no bytes
// give an empty string.
QString hex(const std::vector<std::uint8_t> &bytes) {
    QStringList out;
    for (const std::uint8_t b : bytes) {
        out << QStringLiteral("%1").arg(b, 2, 16, QChar('0')).toUpper();
    }
    return out.join(' ');
}

// Keeping setup and command apart lets run() leave the setup's traffic, waits and messages out of
// the text and still count its requests when a fault is placed.
struct Scenario {
    const char *name;
    std::function<void()> setup;  // what comes before the command (a Read, mostly)
    std::function<void()> command;
};

class TrafficSnapshotTest : public FormFixture, public ::testing::WithParamInterface<int> {
protected:
    // Runs a scenario on a fresh window and gauge; a silence at request k (0: none) of the whole scenario.
    QString run(const Scenario &s, int silenceAt, int &setupRequests, int &commandRequests) {
        useGauge(GetParam());
        // run() is called twice for a command that sends requests, so a rule left from an earlier
        // run would silence this one too.
        gauge.clearFaults();
        if (silenceAt > 0) {
            gauge.addFault(*FaultRule::parse("silence at=" + std::to_string(silenceAt)));
        }
        // Dropping the old form keeps control states of the previous run out of this one.
        destroyForm();
        selectPort(3);
        host.nextPassword = QStringLiteral("QUPT");
        form().Special1Click();  // the service page, for the service functions
        // From here on the traffic index counts from the first request of the setup, which makes
        // setupRequests both the number of setup requests and the index of the command's first
        // entry.
        gauge.clearTraffic();
        clock.clearWaits();
        host.messages.clear();
        s.setup();
        setupRequests = static_cast<int>(gauge.traffic().size());
        // Taken between setup and command, so that the comparison at the end shows changes made by
        // the command alone.
        const ControlStates before = controlStates(form());
        // Waits are told apart by remembering how many the setup made, while messages and status
        // texts are simply cleared before the command.
        const std::size_t setupWaits = clock.waits().size();
        statusTexts.clear();
        host.messages.clear();
        s.command();
        commandRequests = static_cast<int>(gauge.traffic().size()) - setupRequests;

        QString out;
        QTextStream text(&out);
        for (std::size_t i = static_cast<std::size_t>(setupRequests); i < gauge.traffic().size(); ++i) {
            const TrafficEntry &e = gauge.traffic()[i];
            // A request {1, 48} that was echoed and answered with {1, 48, 5} prints as "-> 01 30 |
            // <- 01 30 05"; a fault adds its text in brackets.
            text << "-> " << hex(e.request) << (e.echo ? " | <- " : " | no echo <- ") << hex(e.answer)
                 << (e.fault.empty() ? QString() : QStringLiteral(" [%1]").arg(QString::fromStdString(e.fault)))
                 << "\n";
        }
        text << "waits:";
        for (std::size_t i = setupWaits; i < clock.waits().size(); ++i) {
            text << " " << clock.waits()[i];
        }
        text << "\nmessages: " << host.messages.join(QStringLiteral(" | "))
             << "\nstatus: " << statusTexts.join(QStringLiteral(" | ")) << "\n";
        // The map is sorted by name, so the lines come in the same order on each run. Controls
        // that are new or whose text differs are printed; unchanged ones are left out to keep the
        // snapshot short.
        for (const auto &[name, state] : controlStates(form())) {
            const auto old = before.find(name);
            if (old == before.end() || old->second != state) {
                text << name << ": " << state << "\n";
            }
        }
        return out;
    }

    // The lambdas call form() when they run, not when the list is built. That is needed because
    // run() destroys the form between scenarios, so a reference taken here would dangle.
    std::vector<Scenario> scenarios(const QString &tarnFile) {
        const auto readGauge = [this] { read(); };
        // The inner lambda keeps only the pointer to the code, which is fine for string literals
        // because they live as long as the program.
        const auto service = [this](const char *code) {
            return [this, code] {
                form().TabSheetOthers->EditFunctionCode->setText(QString::fromLatin1(code));
                form().Button1Click();
            };
        };
        return {
            {"Read", [] {}, readGauge},
            {"Write", readGauge, [this] { form().WriteButtonClick(); }},
            {"Open and Write", [] {},
             [this, tarnFile] {
                 // The file name has to be waiting in the host before OeffnenClick. The setup is
                 // empty, so this Write follows an opened file and no Read.
                 host.nextFileName = tarnFile;
                 form().OeffnenClick();
                 form().WriteButtonClick();
             }},
            {"Monitoring", readGauge,
             [this] {
                 // setChecked does not emit clicked, so the handler is called by hand, after the
                 // button already has its new state. The ticks below are direct calls too, which
                 // makes their number exactly three.
                 form().General->SpeedButtonOnline->setChecked(true);
                 form().SpeedButtonOnlineClick();
                 for (int tick = 0; tick < 3; ++tick) {
                     form().OnTimer1();
                 }
                 form().General->SpeedButtonOnline->setChecked(false);
                 form().SpeedButtonOnlineClick();
             }},
            {"Factory settings", readGauge, [this] { form().ButtonFactorySettingClick(); }},
            {"R buttons", readGauge,
             [this] {
                 form().EditNpIstDblClick(form().Adjust->ButtonReadZero);
                 form().EditNpIstDblClick(form().Adjust->ButtonReadFs);
             }},
            {"Adjust", readGauge,
             [this] {
                 form().Adjust->EditNpIst->setText("0.02");
                 form().Adjust->EditFsIst->setText("9.9");
                 form().Adjust->EditNpSoll->setText("0");
                 form().Adjust->EditFsSoll->setText("10");
                 form().ButtonGainZeroClick();
             }},
            {"Leak stop time", readGauge,
             [this] {
                 form().Leak->EditLeakh->setText("0");
                 form().Leak->EditLeakMin->setText("7");
                 form().Leak->EditLeakSec->setText("30");
                 form().ButtonWriteLeakClick();
             }},
            {"Configuration check", readGauge, service("XJQ")},
            {"Resolution by coefficient", readGauge, service("KRDM274")},
            {"Resolution by scale", readGauge, service("PAVRIN593")},
        };
    }
};

TEST_P(TrafficSnapshotTest, EveryCommandDoesWhatItDidBefore) {
    const int type = GetParam();
    // A configuration of this type with changes, for "Open and Write".
    const QString tarnFile = dir.filePath(QStringLiteral("changed.Tarn"));
    QFile file(tarnFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[Configuration]\r\nGeraeteClassGroup=%1\r\nAufstartEinheit=1\r\nAusschalten=33\r\n"
                              "LockFun1=1\r\nLockFun2=5\r\nLockFun3=3\r\nFaktSelect1=1\r\nFaktor1=2.5\r\n"
                              "UserChar1A=B\r\nUserChar1B=A\r\nUserChar1C=R\r\nUserChar1D= \r\nFaktSelect2=0\r\n")
                   .arg(type)
                   .toLatin1());
    // Closing flushes the text to disk; the form opens the same path later, while this object is
    // still in scope.
    file.close();

    QString actual;
    for (const Scenario &s : scenarios(tarnFile)) {
        int setupRequests = 0;
        int commandRequests = 0;
        actual += QStringLiteral("## %1\n").arg(QString::fromLatin1(s.name));
        actual += run(s, 0, setupRequests, commandRequests);
        // A command that sent nothing has no request to silence, so it gets only the clean run.
        if (commandRequests > 0) {
            // Picks the middle request of the command, counted from the start of the setup: with
            // 20 setup requests and 7 of the command, 20 + (7 + 1) / 2 = 24, the command's fourth.
            // With a single request it is that one.
            const int at = setupRequests + (commandRequests + 1) / 2;
            actual += QStringLiteral("## %1, silent at request %2\n").arg(QString::fromLatin1(s.name)).arg(at);
            actual += run(s, at, setupRequests, commandRequests);
        }
    }

    // The type is padded to two digits, so type 3 uses type03.txt.
    const QString snapshot =
        QStringLiteral(PRESVIK_SOURCE_DIR "/tests/traffic/type%1.txt").arg(type, 2, 10, QChar('0'));
    // Only the presence of the variable counts, so a value of 0 also rewrites the file. Nothing is
    // compared on this path.
    if (qEnvironmentVariableIsSet("PRESVIK_UPDATE_TRAFFIC")) {
        QFile out(snapshot);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(actual.toUtf8());
        return;
    }
    QFile in(snapshot);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << snapshot.toStdString();
    const QStringList expected = QString::fromUtf8(in.readAll()).split('\n');
    const QStringList lines = actual.split('\n');
    // Runs to the end of the longer text, with "<end>" standing in for lines the shorter one
    // lacks, so missing and surplus lines fail as well. ASSERT stops at the first difference,
    // since one inserted line would shift the rest.
    for (qsizetype i = 0; i < std::max(expected.size(), lines.size()); ++i) {
        const QString e = i < expected.size() ? expected[i] : QStringLiteral("<end>");
        const QString a = i < lines.size() ? lines[i] : QStringLiteral("<end>");
        ASSERT_EQ(a.toStdString(), e.toStdString()) << "line " << i + 1 << " of " << snapshot.toStdString();
    }
}

// Range leaves out its upper bound, so this covers types 1 to 12.
INSTANTIATE_TEST_SUITE_P(Types, TrafficSnapshotTest, ::testing::Range(1, 13));

}  // namespace
