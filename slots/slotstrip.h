#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <array>

class Platform;
class PictureBox;
class QAction;
class QMenu;
class QScrollBar;
class QWidget;
class SettingsStore;

// The five display positions of the bar with their pictures, the scroll bar,
// the jump buttons, the slot context menu and the open-file dialog state.
// Its controls live inside the bar's Frame1; Form1 owns the strip.
class SlotStrip final : public QObject {
    Q_OBJECT
public:
    SlotStrip(QWidget& frame1, SettingsStore& store, Platform& platform, QImage image2, QImage image3);

    // Button picture and backing picture of display position k (1 to 5); null outside.
    PictureBox* buttonPicture(int k) const;
    PictureBox* backingPicture(int k) const;

    // Shows CurrentPath at CurrentPosition.
    void ShowSlotIcon();
    // Loads slot CurrentSlot and shows it at CurrentPosition.
    void RefreshSlot();
    // Starts CurrentPath, or says why it cannot.
    void RunEntry();
    // The open-file pickers; the result, or "", goes to CurrentPath / PickedIconPath.
    void PickProgramFile();
    void PickIconFile();

    // Event handlers.
    void HScroll1_Change();
    void Picture12_Click();
    void Picture14_Click();
    void Picture15_Click();
    void Picture16_Click();
    void SlotButton_MouseDown(int k, int button);
    void SlotButton_MouseUp(int k);
    void menu_EDITER_Click();
    void menu_change_Click();
    void menu_iconback_Click();
    void menu_ERASE_Click();

    // Controls, named as designed.
    PictureBox* Picture1;
    PictureBox* Picture2;
    PictureBox* PICTURE3;
    PictureBox* Picture4;
    PictureBox* Picture5;
    PictureBox* Picture6;
    PictureBox* Picture7;
    PictureBox* Picture8;
    PictureBox* Picture9;
    PictureBox* Picture10;
    QScrollBar* HScroll1;
    PictureBox* Picture12;
    PictureBox* Picture14;
    PictureBox* Picture15;
    PictureBox* Picture16;

    // The stock pictures: a file that is not executable, an executable that is not an EXE file.
    QImage Image2;
    QImage Image3;

    // The slot context menu.
    QMenu* menu_EDIT;
    QAction* menu_EDITER;
    QAction* menu_change;
    QAction* menu_iconback;
    QAction* menu_ERASE;
    QAction* menu_fname;

    // The open-file dialog's FileName: the last confirmed choice of either picker.
    QString CMDialog1_FileName;

    // Shared with Form1.
    int CurrentPosition = 0;
    int CurrentSlot = 0;
    QString CurrentPath;
    QString PickedIconPath;

private:
    void jumpTo(int target);
    // The right press on display position k: the slot context menu.
    void openSlotMenu(int k);
    // The slot shown at display position k now.
    int slotAt(int k) const;
    // Clears the button picture, then the backing picture, of CurrentPosition.
    void clearPosition();
    // Removes the key when it reads non-empty; false when that removal failed.
    bool removeIfSet(const QString& app, const QString& key);

    SettingsStore& m_store;
    Platform& m_platform;
    std::array<PictureBox*, 5> m_buttons{};
    std::array<PictureBox*, 5> m_backings{};
};
