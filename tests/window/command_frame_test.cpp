#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "buslink/bus_link.h"
#include "buslink/event_loop_clock.h"
#include "gauge/user_char_sets.h"
#include "tests/support/form_fixture.h"

namespace {

using CommandFrameTest = FormFixture;

TEST_F(CommandFrameTest, ProgressWrapsFromThirtyToOne) {
    form().ProgressBar->setValue(30);
    form().IncrementProgressbar(1);
    EXPECT_EQ(form().ProgressBar->value(), 1);
    form().IncrementProgressbar(1);
    EXPECT_EQ(form().ProgressBar->value(), 2);
}

TEST_F(CommandFrameTest, StatusIndicatorShowsOnePictureAtATime) {
    TForm1 &f = form();
    f.ShowStatusBusy();
    EXPECT_EQ(f.LabelReadyBusyError->text(), "Busy");
    EXPECT_FALSE(f.ImageTarn2ok->isHidden());
    EXPECT_TRUE(f.ImageTarn2->isHidden());
    EXPECT_TRUE(f.ImageTarn2Error->isHidden());
    EXPECT_EQ(host.beeps, 0);
    f.ShowStatusError();
    EXPECT_EQ(f.LabelReadyBusyError->text(), "Error");
    EXPECT_FALSE(f.ImageTarn2Error->isHidden());
    EXPECT_TRUE(f.ImageTarn2ok->isHidden());
    EXPECT_EQ(host.beeps, 1);
    f.ShowStatusReady();
    EXPECT_FALSE(f.ImageTarn2->isHidden());
    EXPECT_TRUE(f.ImageTarn2Error->isHidden());
}

TEST_F(CommandFrameTest, CommandLocksItsControlsAndReleasesThem) {
    TForm1 &f = form();
    f.BeginCommand();
    EXPECT_TRUE(f.commandRunning());
    for (QWidget *w :
         std::initializer_list<QWidget *>{f.ComboBoxComPort, f.ReadButton, f.Adjust->ButtonFactorySetting,
                                          f.Leak->ButtonWriteLeak, f.Adjust->ButtonReadZero, f.Adjust->ButtonReadFs}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_EQ(f.ProgressBar->value(), 1);
    f.EndCommand();
    EXPECT_FALSE(f.commandRunning());
    for (QWidget *w : std::initializer_list<QWidget *>{f.ComboBoxComPort, f.ReadButton, f.Adjust->ButtonFactorySetting,
                                                       f.Leak->ButtonWriteLeak}) {
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_FALSE(f.Adjust->ButtonReadZero->isEnabled());
    EXPECT_FALSE(f.Adjust->ButtonReadFs->isEnabled());
    EXPECT_EQ(f.ProgressBar->value(), 0);
}

// With the real clock the window's event loop runs during a command's waits (it keeps painting), and a
// close request closes the window only after the command.
TEST_F(CommandFrameTest, WindowStaysResponsiveButUntouchedDuringACommand) {
    EventLoopClock realClock;
    BusLink realBus(realClock, portResolver,
                    [this](const std::string &) { return std::make_unique<SimulatedLine>(gauge); });
    TForm1 f(FormEnvironment{&host, &realBus, &catalog, settingsFile, backupFolder});
    f.show();
    f.ComboBoxComPort->setCurrentIndex(2);
    bool tickedDuringCommand = false;
    QTimer::singleShot(100, &f, [&] {
        tickedDuringCommand = f.handlerRunning();
        f.close();
    });
    f.ReadButtonClick();
    EXPECT_TRUE(tickedDuringCommand);
    EXPECT_EQ(f.LabelReadyBusyError->text(), "Ready");
    EXPECT_TRUE(f.isVisible());  // the close waited for the end of the command
    EXPECT_TRUE(readSettings().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(readSettings().contains("Port=3"));
}

// Pictures wait for the first frame: the shown ones are drawn right after it, the hidden ones in idle moments.
TEST_F(CommandFrameTest, PicturesAreDrawnAfterTheFirstFrame) {
    QLabel *banner = form().General->Image1;
    QLabel *device = form().findChild<QLabel *>(QStringLiteral("ImageSIKT"));
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(banner->pixmap().isNull());
    EXPECT_TRUE(device->pixmap().isNull());
    form().show();
    QTRY_VERIFY_WITH_TIMEOUT(!banner->pixmap().isNull(), 5000);
    EXPECT_FALSE(form().ImageTarn2->pixmap().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!device->pixmap().isNull(), 5000);
    EXPECT_TRUE(device->isHidden());
}

// A Read that shows a device picture before its turn draws it at once.
TEST_F(CommandFrameTest, APictureShownBeforeItsTurnIsDrawnAtOnce) {
    form().show();
    QLabel *device = form().findChild<QLabel *>(QStringLiteral("ImageSIKT"));
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->pixmap().isNull());
    selectPort(3);
    read();
    EXPECT_TRUE(device->isVisible());
    EXPECT_FALSE(device->pixmap().isNull());
}

// The program builds the pages hidden at start once its first frame is out; they work as if built at once.
TEST_F(CommandFrameTest, HiddenPagesAreBuiltAfterTheFirstFrame) {
    pageBuilding = TForm1::PageBuilding::AfterFirstFrame;
    TForm1 &f = form();
    EXPECT_EQ(f.Units->WriteButton, nullptr);
    EXPECT_EQ(f.Adjust->ButtonGainZero, nullptr);
    f.show();
    QTRY_VERIFY_WITH_TIMEOUT(f.Units->WriteButton != nullptr, 5000);
    EXPECT_NE(f.Leak->EditLeakh, nullptr);
    EXPECT_NE(f.TabSheetOthers->Button1, nullptr);
    EXPECT_EQ(comboBox(2)->count(), standardAlphabet().count);  // the character lists are filled too
    selectPort(3);
    read();
    EXPECT_TRUE(host.messages.isEmpty());
    const std::size_t before = requests().size();
    f.Units->WriteButton->click();  // wired when built
    EXPECT_GT(requests().size(), before);
}

// A command that comes before the first frame finds every page built.
TEST_F(CommandFrameTest, ACommandBeforeTheFirstFrameBuildsTheHiddenPages) {
    pageBuilding = TForm1::PageBuilding::AfterFirstFrame;
    selectPort(3);
    read();
    EXPECT_NE(form().Units->WriteButton, nullptr);
    EXPECT_GT(form().Units->ComboBoxAufstarteinheit->count(), 0);
    EXPECT_EQ(comboBox(2)->count(), standardAlphabet().count);
}

}  // namespace
