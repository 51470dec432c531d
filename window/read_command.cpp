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
    SpeedButtonOnline->setEnabled(false);
    for (QLabel *panel :
         {Panel1, Panel3, Panel5, Panel6, Panel8, Panel10, PanelP1, PanelP2, PanelTob1, PanelTob2, PanelT}) {
        panel->setText(QString());
    }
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
    SpeedButtonOnline->setEnabled(true);
    EndCommand();
}
