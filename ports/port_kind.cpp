#include "ports/port_kind.h"

PortKind portKindOf(const QString &deviceName) {
    // Substring tests, case-sensitive, in this order: the first that matches wins.
    if (deviceName.contains(QStringLiteral("VCP"))) {
        return PortKind::Usb;
    }
    if (deviceName.contains(QStringLiteral("USBSER"))) {
        return PortKind::UsbSer;
    }
    if (deviceName.contains(QStringLiteral("Bt"))) {
        return PortKind::Bluetooth;
    }
    if (deviceName.startsWith(QStringLiteral("Simulated"))) {
        return PortKind::Simulated;
    }
    return PortKind::Standard;
}

QString portMark(PortKind kind, int number) {
    switch (kind) {
        case PortKind::Usb:
            return QStringLiteral("%1 (USB)").arg(number);
        case PortKind::UsbSer:
            return QStringLiteral("%1 (UsbSer)").arg(number);
        case PortKind::Bluetooth:
            return QStringLiteral("%1 (Bt)").arg(number);
        case PortKind::Simulated:
            return QStringLiteral("%1 (Sim)").arg(number);
        case PortKind::Standard:
            break;
    }
    return QStringLiteral("%1 (Ser)").arg(number);
}

QString portKindText(PortKind kind) {
    switch (kind) {
        case PortKind::Usb:
        case PortKind::UsbSer:
            return QStringLiteral("USB Serial Com-Port : ");
        case PortKind::Bluetooth:
            return QStringLiteral("Bluetooth Serial Com-Port : ");
        case PortKind::Simulated:
            return QStringLiteral("Simulated Com-Port : ");
        case PortKind::Standard:
            break;
    }
    return QStringLiteral("Standard Serial Com-Port : ");
}
