#pragma once

#include <QDialog>

class Platform;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class SettingsStore;

// The icon-count dialog: the user types how many slots the bar has (5 to
// 32767). Modeless and kept on top; it destroys itself when closed.
class Form2 final : public QDialog {
    Q_OBJECT
public:
    // HScroll1 is the bar's scroll bar, whose maximum is the slot count - 5.
    Form2(SettingsStore& store, Platform& platform, QScrollBar& HScroll1);

    // Makes the dialog topmost and shows it where it was last left.
    void Form_Load();
    // OK: sets and stores the count, or rejects it and stays open.
    void Command1_Click();
    // Cancel: keeps the place, not the count.
    void Command2_Click();

    // The window's outer Left and Top, in twips.
    float Left() const;
    float Top() const;

    QLineEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command2;
    QLabel* Label1;
    QLabel* Label2;

private:
    void storePlace();

    SettingsStore& m_store;
    Platform& m_platform;
    QScrollBar& m_HScroll1;
    double m_twipsPerPixel;
};
