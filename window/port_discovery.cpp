// The ports present: their marks in the port list, the first one selected at the first start, and the kind of
// the selected port.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <optional>
#include <utility>

#include "ports/port_catalog.h"
#include "ports/port_kind.h"
#include "ports/port_watch.h"
#include "window/tform1.h"

namespace {

// The port number written by the (at most) two characters after the first "M" of a port name; 0 when
// there is no "M" or no number.
int portNumberOf(const QString &portName) {
    const qsizetype m = portName.indexOf(QChar('M'));
    if (m < 0) {
        return 0;
    }
    bool ok = false;
    const int n = portName.mid(m + 1, 2).toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

// Common start of the listing and of ShowPortKind.
void TForm1::setPortsListed(bool listed) {
    if (!listed) {
        setStatusText(QStringLiteral("Cannot acces the Registry Key : "));
        General->showPortText(QStringLiteral("Select bluetooth if needed"));
        CheckBoxBtCom->setVisible(true);
    } else {
        CheckBoxBtCom->setVisible(false);
        CheckBoxBtCom->setChecked(false);
    }
}

void TForm1::ListPorts() {
    const std::vector<PortEntry> ports = env_.portCatalog->ports();
    setPortsListed(!ports.empty());
    for (const PortEntry &port : ports) {
        const int n = portNumberOf(port.portName);
        if (n >= 1 && n <= ComboBoxComPort->count()) {
            ComboBoxComPort->setItemText(n - 1, portMark(portKindOf(port.deviceName), n));
        }
    }
}

void TForm1::selectFirstPortPresent() {
    std::optional<std::pair<bool, int>> first;  // simulated, number: the least is first
    for (const PortEntry &port : env_.portCatalog->ports()) {
        const int n = portNumberOf(port.portName);
        // The simulated reference stands beside the simulated gauge: it is read as a reference, never as the gauge.
        if (n < 1 || n > ComboBoxComPort->count() || port.path == kSimulatedReferencePath) {
            continue;
        }
        const std::pair<bool, int> candidate{isSimulatedPath(port.path), n};
        if (!first || candidate < *first) {
            first = candidate;
        }
    }
    if (first) {
        ComboBoxComPort->setCurrentIndex(first->second - 1);
        ComboBoxComPortChange();
    }
}

void TForm1::ShowPortKind() {
    BluetoothPort = false;
    const QString name = QStringLiteral("COM%1").arg(ComboBoxComPort->currentIndex() + 1);
    General->showPortText(QString());
    CheckBoxBtCom->setVisible(false);
    const std::vector<PortEntry> ports = env_.portCatalog->ports();
    setPortsListed(!ports.empty());
    for (const PortEntry &port : ports) {
        if (port.portName != name) {
            continue;
        }
        const PortKind kind = portKindOf(port.deviceName);
        const QString text = portKindText(kind) + name;
        setStatusText(text);
        General->showPortText(text);
        if (kind == PortKind::Bluetooth) {
            BluetoothPort = true;
        }
    }
}

void TForm1::watchPorts(PortWatch &watch) {
    connect(&watch, &PortWatch::portsChanged, this, [this] { PortsChanged(); });
}

void TForm1::PortsChanged() {
    if (handlerRunning()) {
        portsChangedMeanwhile_ = true;  // a command's waits let events in; its port list stays as it was
        return;
    }
    env_.portCatalog->refresh();
    const int selected = ComboBoxComPort->currentIndex();
    const QString selectedText = ComboBoxComPort->currentText();
    for (int i = 0; i < ComboBoxComPort->count(); ++i) {
        ComboBoxComPort->setItemText(i, QString::number(i + 1));
    }
    ListPorts();
    ComboBoxComPort->setCurrentIndex(selected);
    if (selected >= 0 && ComboBoxComPort->currentText() != selectedText) {
        ShowPortKind();  // the selected port came or went
    }
}
