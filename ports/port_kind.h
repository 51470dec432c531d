#pragma once

#include <QString>

// The kind of a port, told from the system's name of its device.
enum class PortKind { Usb, UsbSer, Bluetooth, Standard, Simulated };

PortKind portKindOf(const QString &deviceName);
// The item text of port n in the port list, as in "5 (USB)".
QString portMark(PortKind kind, int number);
// The text that tells the kind of a port, followed by its name: "USB Serial Com-Port : ".
QString portKindText(PortKind kind);
