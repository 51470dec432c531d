#pragma once

#include <QByteArray>
#include <QWidget>
#include <array>
#include <optional>

#include "gauge/gauge_values.h"
#include "gauge/tarn_configuration.h"
#include "gauge/units_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The page "Units": the display configuration of the gauge. It owns its controls, shows a configuration read
// from the gauge or a file, and makes the one to write from what the user set. The character lists show the
// display alphabet they are given (bytes, and entries per list).
class UnitsPage : public QWidget {
public:
    explicit UnitsPage(QWidget *parent = nullptr);
    // Makes the controls; until then the page is empty (see TForm1::BuildPages).
    void build();

    struct ShownTabs {
        bool leak;
        bool adjust;
    };
    // The captions of the 24 boxes and what can be edited on a device type; answers the tabs the type shows.
    ShownTabs applyProfile(int deviceType);
    // The 20 character lists hold the alphabet's first count characters, none selected.
    void fillUserCharLists(const QByteArray &alphabet, int count);
    // Empties the page for a reading: no factors, and the start-up units of the device type with none selected.
    void prepareReading(int deviceType);
    // What a reading got, as far as it came.
    void showReading(int deviceType, const UnitConfigurationReading &c, const QByteArray &alphabet, int count);
    // The power-down delay, the boxes and the parts a device type shows, once the whole reading came.
    void showCompleteReading(int deviceType, const UnitConfigurationReading &c);
    // The configuration to write, the power-down text cleaned in its edit; nullopt with the message when a
    // value cannot be sent.
    std::optional<UnitConfigurationWrite> configurationToWrite(int deviceType, const QByteArray &alphabet,
                                                               QString &error);
    TarnConfiguration tarnConfiguration(int deviceType, const QByteArray &alphabet) const;
    void showTarnConfiguration(const TarnConfiguration &c, const QByteArray &alphabet, int count);
    void setWriteEnabled(bool enabled);
    // What the controls hold, and showing a form in them.
    UnitsForm form() const;
    void setForm(const UnitsForm &f);

    // Keeps the digits and the first separator (as the locale's); "0" when nothing is left.
    static void checkFloat(QString &text);

    QComboBox *ComboBoxAufstarteinheit = nullptr;
    QLabel *Label12 = nullptr;
    QLineEdit *EditAusschaltenNach = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QPushButton *WriteButton = nullptr;
    // The 24 boxes of "Enabled units": LockFun1 bits 0..7, LockFun2 bits 0..7, LockFun3 bits 0..7.
    std::array<QCheckBox *, 24> flagBoxes{};
    std::array<QCheckBox *, 5> userUnitInUse{};                 // CheckBox15..CheckBox19
    std::array<QLineEdit *, 5> userUnitFactor{};                // Edit4..Edit8
    std::array<std::array<QComboBox *, 4>, 5> userUnitChars{};  // ComboBox2..ComboBox21

private:
    QStringList charListItems_;  // what the character lists hold
};
