#pragma once

#include "settings/barsettings.h"

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class PictureBox;
class Platform;
class QAction;
class QMenu;
class SettingsStore;
class SlotStrip;
struct HelpPictures;
enum class TrayEvent;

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
    // Notification-area events arrive here.
    void Form_MouseMove(TrayEvent event);

    // Another start of the program asked for the bar: shown at its place, in front.
    void bringForward();

    void SaveBarPosition(BarSettings::Spelling app);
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
    // Return, Enter or Space on the logo strip, and F10 anywhere on the bar: the main menu.
    void Picture11_Activated();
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

    // The main menu and the tray icon's menu, made when first needed.
    QMenu& fileMenu();
    QMenu& popMenu();
    // For tests: the program's icon (32 x 32 and 16 x 16), the window's and the tray's.
    const QIcon& programIcon() const { return Image1; }

    // Where the logo strip was pressed, in twips: a drag moves the bar by the
    // distance from there to the release.
    float PressX = 0;
    float PressY = 0;

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void createControls(double tpp);
    void createMenus();
    void connectHandlers();
    // Frame1 and the controls' names, held back until the window is first shown.
    void showControls();
    // What the help window shows of the bar.
    HelpPictures helpPictures();

    // Hides the bar; where there is no notification area it is minimised instead.
    void hideBar();
    void showBar();
    void trayIconShown(bool shown);
    // Moves a bar that lies on no screen onto the nearest one.
    void keepOnScreen();

    QWidget* Frame1;       // holds every control of the bar
    PictureBox* Picture11; // the logo strip: press for the main menu, drag to move the bar
    PictureBox* Picture13; // the exit button
    PictureBox* Picture17; // the hide button
    SlotStrip* strip;      // the five slot positions, the scroll bar and the jump buttons

    QIcon Image1; // the program's icon (32 x 32 and 16 x 16)

    QMenu* menu_file = nullptr; // the main menu, from the logo strip
    QAction* menu_Min;          // hide the bar
    QAction* menu_SWITCH;       // the icon-count dialog
    QAction* menu_Front;        // always on top, checked when on
    QAction* menu_help1;        // the help window
    QAction* menu_END;          // exit
    QMenu* menu_POP = nullptr;  // the tray icon's menu
    QAction* menu_reload;       // show the bar again
    QAction* menu_Ver;          // the version dialog
    QAction* menu_help;         // the help window
    QAction* menu_ENDT;         // exit

    QPointer<QWidget> form2; // the open icon-count dialog, if any
    QPointer<QWidget> form4; // the open help window, if any
    bool m_firstFramePainted = false;
    bool m_shownOnce = false;
    bool m_looksStarted = false;
    // The slots' files are looked at after the first frame, or this long after the start.
    static constexpr int kLooksAtTheLatestMs = 2000;
    void firstFrameShown();
    static QEvent::Type firstFrameEvent();

    SettingsStore& m_store;
    BarSettings m_settings{m_store};
    Platform& m_platform;
    double m_twipsPerPixel;
    bool m_settleWhenPlaced = false; // moved onto a screen before its frame was known
    QList<QRect> m_screensSeen;      // the screens at the last look at the bar's place
};
