#pragma once

#include <QString>
#include <QStringList>

#include "window/host.h"

// A host that records what the program shows instead of showing it.
class ScriptedHost : public Host {
public:
    void showMessage(const QString &text) override { messages << text; }
    void beep() override { ++beeps; }
    void endProgram() override { ++programEnds; }

    QStringList messages;
    int beeps = 0;
    int programEnds = 0;
};
