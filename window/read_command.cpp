// The Read command: the gauge's information onto the General page and its configuration onto the Units page.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "window/tform1.h"

void TForm1::ReadButtonClick() {
    const HandlerScope scope(*this);
    BeginCommand();
    ShowPortKind();
    TabSheets->setCurrentWidget(General);
    General->SpeedButtonOnline->setEnabled(false);
    General->clearReadout();
    OpenPort();
    IncrementProgressbar(1);
    if (ReadDeviceInfo()) {
        if (ReadUnitConfiguration()) {
            ShowStatusReady();
            Units->setWriteEnabled(true);
        } else {
            ShowStatusError();
        }
    } else {
        ShowStatusError();
    }
    ClosePort();
    General->SpeedButtonOnline->setEnabled(true);
    EndCommand();
}
