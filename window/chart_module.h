#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class LiveChart;
class QWidget;
struct ErrorDiagramPhase;

// The chart of live monitoring and the error diagram of a calibration are a module, libpresvik-chart.so, loaded
// when one of them is first asked for: Qt Charts and its OpenGL libraries are then no part of the program's start.

// Where the module is looked for: beside the program (the build), then in ../lib/<architecture>/presvik (the
// installed package).
QStringList chartModuleFolders(const QString &programFolder);

// A new chart window, child of parent, from the module in the first of folders that holds one; nullptr with the
// reasons in error when none can be loaded.
LiveChart *loadLiveChart(QWidget *parent, const QStringList &folders, QString &error);

// A new chart window: from the chart linked into this program if it is (tests, benchmarks, tools), else from
// the module in the chartModuleFolders() of this program.
LiveChart *makeLiveChart(QWidget *parent, QString &error);

// The error diagram of a calibration's phases (see error_diagram.h), a child widget of parent, from the module as
// makeLiveChart finds it; nullptr with the reasons in error when none can be loaded.
QWidget *makeErrorDiagram(QWidget *parent, const std::vector<ErrorDiagramPhase> &phases, QString &error);
