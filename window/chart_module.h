#pragma once

#include <QString>
#include <QStringList>

class LiveChart;
class QWidget;

// The chart of live monitoring is a module, libpresvik-chart.so, loaded when it is first asked for: Qt Charts and
// its OpenGL libraries are then no part of the program's start.

// Where the module is looked for: beside the program (the build), then in ../lib/<architecture>/presvik (the
// installed package).
QStringList chartModuleFolders(const QString &programFolder);

// A new chart window, child of parent, from the module in the first of folders that holds one; nullptr with the
// reasons in error when none can be loaded.
LiveChart *loadLiveChart(QWidget *parent, const QStringList &folders, QString &error);

// A new chart window: from the chart linked into this program if it is (tests, benchmarks, tools), else from
// the module in the chartModuleFolders() of this program.
LiveChart *makeLiveChart(QWidget *parent, QString &error);
