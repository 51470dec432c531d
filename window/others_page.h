#pragma once

#include <QWidget>
#include <array>

#include "gauge/gauge_values.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The service page "Others": a function code and what the service procedures report. It owns its controls.
class OthersPage : public QWidget {
public:
    explicit OthersPage(QWidget *parent = nullptr);
    // Makes the controls; until then the page is empty (see TForm1::BuildPages).
    void build();

    // Dots in every output line while a procedure starts.
    void clearReport();
    void showOutputText(const QString &text);
    // The lines and the output text the procedure left; its messages are the window's to show.
    void showServiceReport(const ServiceReport &report);

    QLineEdit *EditFunctionCode = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *ButtonChangeCodes = nullptr;
    std::array<QLabel *, 5> LabelOut{};
    QLabel *LabelOutputText = nullptr;
};
