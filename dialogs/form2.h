#pragma once

#include "settings/barsettings.h"

#include <QDialog>

class Platform;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsStore;
class SlotStrip;

// The icon-count dialog: the user types how many slots the bar has (5 to
// 32767). Modeless and kept on top; it destroys itself when closed.
class Form2 final : public QDialog {
    Q_OBJECT
public:
    // strip is the bar's slot strip, which the new count goes to. The owner is
    // the bar: the dialog belongs to it and stays above it.
    Form2(SettingsStore& store, Platform& platform, SlotStrip& strip, QWidget* owner = nullptr);

    // Makes the dialog topmost and shows it where it was last left.
    void Form_Load();
    // OK: sets and stores the count, or rejects it and stays open.
    void Command1_Click();
    // Cancel: keeps the place, not the count.
    void Command2_Click();

    // The window's outer Left and Top, in twips.
    float Left() const;
    float Top() const;

private:
    void createControls(double tpp);
    void storePlace();

    QLineEdit* Text1;      // the count typed
    QPushButton* Command1; // OK
    QPushButton* Command2; // Cancel
    QLabel* Label1;        // the question
    QLabel* Label2;        // the range

    SettingsStore& m_store;
    BarSettings m_settings{m_store};
    Platform& m_platform;
    SlotStrip& m_strip;
    double m_twipsPerPixel;
};
