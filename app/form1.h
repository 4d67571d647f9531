#pragma once

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>

class PictureBox;
class Platform;
class QAction;
class QMenu;
class SettingsStore;
class SlotStrip;

// The bar: the logo strip, the five slot positions, the scroll bar and jump
// buttons, the hide and exit buttons, and the three hidden menus.
class Form1 final : public QWidget {
    Q_OBJECT
public:
    Form1(SettingsStore& store, Platform& platform);
    ~Form1() override;

    // Start-up: position, always-on-top, slot count, slots 1 to 5, tray icon.
    void Form_Load();
    // Runs on every close of the window, by the program or by the system.
    void Form_QueryUnload();
    // Notification-area events arrive here, with the code in X (see the tray).
    void Form_MouseMove(int button, int shift, float x, float y);

    void SaveBarPosition(const QString& app);
    void AddTrayIcon();
    void UpdateTrayIcon();
    void RemoveTrayIcon();

    // The window's outer Left and Top, in twips.
    float Left() const;
    float Top() const;
    void setLeft(float twips);
    void setTop(float twips);

    // Event handlers.
    void Picture11_MouseDown(int button, int shift, float x, float y);
    void Picture11_MouseUp(int button, int shift, float x, float y);
    void Picture13_Click();
    void Picture17_Click();
    void menu_Min_Click();
    void menu_SWITCH_Click();
    void menu_Front_Click();
    void menu_help1_Click();
    void menu_END_Click();
    void menu_reload_Click();
    void menu_Ver_Click();
    void menu_help_Click();
    void menu_ENDT_Click();

    QWidget* Frame1;
    PictureBox* Picture11;
    PictureBox* Picture13;
    PictureBox* Picture17;
    SlotStrip* strip;

    // The program's icon (32 x 32 and 16 x 16).
    QIcon Image1;

    QMenu* menu_file;
    QAction* menu_Min;
    QAction* menu_SWITCH;
    QAction* menu_Front;
    QAction* menu_help1;
    QAction* menu_END;
    QMenu* menu_POP;
    QAction* menu_reload;
    QAction* menu_Ver;
    QAction* menu_help;
    QAction* menu_ENDT;

    float PressX = 0;
    float PressY = 0;

    // The open dialogs, if any.
    QPointer<QWidget> form2;
    QPointer<QWidget> form4;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Hides the bar; where there is no notification area it is minimised instead.
    void hideBar();
    void showBar();

    SettingsStore& m_store;
    Platform& m_platform;
    double m_twipsPerPixel;
};
