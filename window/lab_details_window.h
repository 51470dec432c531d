#pragma once

#include <QDialog>
#include <filesystem>

#include "certificate/lab_details.h"

class Host;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Calibration > Lab details...: the lab as its certificates name it and how it issues them, kept as [Lab] of the
// settings file. OK keeps them only when nothing is missing; what is missing is told all at once and the dialog
// stays open.
class LabDetailsWindow : public QDialog {
    Q_OBJECT

public:
    LabDetailsWindow(Host &host, std::filesystem::path settingsFile, QWidget *parent);

    // The details as the settings file holds them now.
    void showDetails();
    LabDetails details() const;

    QLineEdit *NameEdit = nullptr;
    QPlainTextEdit *AddressEdit = nullptr;
    QLineEdit *CountryEdit = nullptr;
    QLineEdit *PlaceEdit = nullptr;
    QLineEdit *AccreditationEdit = nullptr;
    QLineEdit *LogoEdit = nullptr;
    QPushButton *LogoButton = nullptr;
    QLineEdit *NumberPatternEdit = nullptr;
    QCheckBox *ApprovalBox = nullptr;
    QCheckBox *DueDateBox = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

public slots:
    void accept() override;

private:
    void chooseLogo();
    // Writes [Lab]; false when the settings file cannot be read or written (the user is told).
    bool writeDetails(const LabDetails &lab);

    Host &host_;
    std::filesystem::path settingsFile_;
};
