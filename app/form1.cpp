#include "app/form1.h"

#include "platform/picturebox.h"
#include "platform/placing.h"
#include "platform/platform.h"
#include "platform/twips.h"
#include "resources/pictures.h"
#include "slots/keys.h"
#include "slots/rules.h"
#include "slots/settingsstore.h"
#include "slots/slotstrip.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QScrollBar>

namespace {

// The client area of the bar, in twips. The design gives 3090 x 825 for the
// outer size, but its controls reach down to 795 twips in client coordinates,
// which would not fit under a title bar; so the client area takes that size.
constexpr int kClientWidth = 3090;
constexpr int kClientHeight = 825;

QAction* addItem(QMenu& menu, const char* name, const QString& caption)
{
    QAction* action = menu.addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

Form1::Form1(SettingsStore& store, Platform& platform)
    : m_store(store)
    , m_platform(platform)
    , m_twipsPerPixel(platform.twipsPerPixelX())
{
    const double tpp = m_twipsPerPixel;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("KESTAVOR V4.0"));
    // A fixed tool window: a thin title bar with the caption and a close box,
    // no minimize or maximize box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips::toPixels(kClientWidth, kClientHeight, tpp));
    // The system window colour is what Qt calls the base colour (Qt's own
    // "window" role is the button-face grey).
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    Frame1 = new QWidget(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips::toPixels(-15, -90, 3120, 930, tpp));

    Picture11 = new PictureBox(Frame1, tpp);
    Picture11->setObjectName(QStringLiteral("Picture11"));
    Picture11->setGeometry(twips::toPixels(60, 135, 200, 515, tpp));
    Picture11->setBackColor(QColor(0, 0, 192));
    Picture11->setBorder(PictureBox::Border::Flat);
    Picture11->setPicture(Picture(u"logo"));

    Picture13 = new PictureBox(Frame1, tpp);
    Picture13->setObjectName(QStringLiteral("Picture13"));
    Picture13->setGeometry(twips::toPixels(60, 700, 270, 165, tpp));
    Picture13->setBackColor(Qt::white);
    Picture13->setBorder(PictureBox::Border::Flat);
    Picture13->setAutoSize(true);
    Picture13->setPicture(Picture(u"off"));

    Picture17 = new PictureBox(Frame1, tpp);
    Picture17->setObjectName(QStringLiteral("Picture17"));
    Picture17->setGeometry(twips::toPixels(351, 700, 225, 165, tpp));
    Picture17->setBackColor(palette().color(QPalette::Base));
    Picture17->setBorder(PictureBox::Border::Flat);
    Picture17->setAutoSize(true);
    Picture17->setPicture(Picture(u"down"));

    strip = new SlotStrip(*Frame1, store, platform, Picture(u"image2"), Picture(u"image3"));

    Image1.addPixmap(QPixmap::fromImage(Picture(u"icon32")));
    Image1.addPixmap(QPixmap::fromImage(Picture(u"icon16")));
    setWindowIcon(Image1);

    menu_file = new QMenu(QStringLiteral("ﾌｧｲﾙ(&F)"), this);
    menu_file->setObjectName(QStringLiteral("menu_file"));
    menu_Min = addItem(*menu_file, "menu_Min", QStringLiteral("最小化(&M)"));
    menu_SWITCH = addItem(*menu_file, "menu_SWITCH", QStringLiteral("ｱｲｺﾝの数の変更(&N)"));
    menu_Front = addItem(*menu_file, "menu_Front", QStringLiteral("常に手前に表示"));
    menu_Front->setCheckable(true);
    menu_Front->setChecked(false);
    menu_help1 = addItem(*menu_file, "menu_help1", QStringLiteral("ヘルプ(&H)"));
    menu_END = addItem(*menu_file, "menu_END", QStringLiteral("終了(&X)"));

    menu_POP = new QMenu(QStringLiteral("ﾎﾟｯﾌﾟｱｯﾌﾟ"), this);
    menu_POP->setObjectName(QStringLiteral("menu_POP"));
    menu_reload = addItem(*menu_POP, "menu_reload", QStringLiteral("元に戻す(&R)"));
    menu_Ver = addItem(*menu_POP, "menu_Ver", QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&V)"));
    menu_help = addItem(*menu_POP, "menu_help", QStringLiteral("ヘルプ(&H)"));
    menu_ENDT = addItem(*menu_POP, "menu_ENDT", QStringLiteral("終了(&X)"));

    connect(Picture11, &PictureBox::mouseDown, this, &Form1::Picture11_MouseDown);
    connect(Picture11, &PictureBox::mouseUp, this, &Form1::Picture11_MouseUp);
    connect(Picture13, &PictureBox::clicked, this, &Form1::Picture13_Click);
    connect(Picture17, &PictureBox::clicked, this, &Form1::Picture17_Click);
    connect(menu_Min, &QAction::triggered, this, &Form1::menu_Min_Click);
    connect(menu_SWITCH, &QAction::triggered, this, &Form1::menu_SWITCH_Click);
    // Qt flips a checkable item before it reports the choice; the handler
    // decides from the state the user saw, so undo the flip first.
    connect(menu_Front, &QAction::triggered, this, [this](bool checked) {
        menu_Front->setChecked(!checked);
        menu_Front_Click();
    });
    connect(menu_help1, &QAction::triggered, this, &Form1::menu_help1_Click);
    connect(menu_END, &QAction::triggered, this, &Form1::menu_END_Click);
    connect(menu_reload, &QAction::triggered, this, &Form1::menu_reload_Click);
    connect(menu_Ver, &QAction::triggered, this, &Form1::menu_Ver_Click);
    connect(menu_help, &QAction::triggered, this, &Form1::menu_help_Click);
    connect(menu_ENDT, &QAction::triggered, this, &Form1::menu_ENDT_Click);
    m_platform.setTrayCallback([this](float x) { Form_MouseMove(0, 0, x, 0); });

    // Without a notification area the taskbar button is the one way back to
    // the bar, so it stays.
    if (m_platform.trayAvailable())
        m_platform.setSkipTaskbar(*this, true);
}

Form1::~Form1()
{
    // The platform outlives the bar; it must not call back into a dead window.
    m_platform.setTrayCallback({});
}

void Form1::Form_Load()
{
    const float x = StoredPlace(m_store.FetchSetting(kAppNameUpper, kSection, kKeyX));
    const float y = StoredPlace(m_store.FetchSetting(kAppNameUpper, kSection, kKeyY));
    setLeft(x);
    setTop(y);

    const QString onTop = m_store.FetchSetting(kAppName, kSection, kKeyOnTop);
    if (onTop == QLatin1String("Y")) {
        m_platform.setTopmost(*this, true);
        menu_Front->setChecked(true);
    } else if (!onTop.isEmpty()) {
        menu_Front->setChecked(false);
        m_platform.setTopmost(*this, false);
    }

    // The offset is 0 and the maximum is never below 0, so this raises no Change.
    if (const std::optional<int> max = StoredMaximum(m_store.FetchSetting(kAppNameUpper, kSection, kKeyCount)))
        strip->HScroll1->setMaximum(*max);

    for (int k = 1; k <= 5; ++k) {
        strip->CurrentPath = m_store.FetchSetting(kAppNameUpper, kSection, SlotKey(k));
        strip->CurrentPosition = k;
        strip->ShowSlotIcon();
    }

    AddTrayIcon();
}

void Form1::Form_QueryUnload()
{
    SaveBarPosition(kAppName);
    RemoveTrayIcon();
}

void Form1::SaveBarPosition(const QString& app)
{
    m_store.StoreSetting(app, kSection, kKeyX, SingleText(Left()));
    m_store.StoreSetting(app, kSection, kKeyY, SingleText(Top()));
}

float Form1::Left() const { return placing::left(*this, m_twipsPerPixel); }
float Form1::Top() const { return placing::top(*this, m_twipsPerPixel); }
void Form1::setLeft(float twipsLeft) { placing::setLeft(*this, twipsLeft, m_twipsPerPixel); }
void Form1::setTop(float twipsTop) { placing::setTop(*this, twipsTop, m_twipsPerPixel); }

void Form1::Picture11_MouseDown(int, int, float x, float y)
{
    PressX = x;
    PressY = y;
    SaveBarPosition(kAppName);
    m_platform.popupMenu(*menu_file);
}

void Form1::Picture11_MouseUp(int, int, float x, float y)
{
    setLeft(Left() + (x - PressX));
    setTop(Top() + (y - PressY));
    SaveBarPosition(kAppNameUpper);
}

void Form1::Picture13_Click()
{
    SaveBarPosition(kAppName);
    close();
    m_platform.endProgram();
}

void Form1::Picture17_Click()
{
    SaveBarPosition(kAppName);
    hideBar();
}

void Form1::menu_Min_Click() { hideBar(); }

void Form1::menu_Front_Click()
{
    if (menu_Front->isChecked()) {
        menu_Front->setChecked(false);
        m_platform.setTopmost(*this, false);
        m_store.StoreSetting(kAppName, kSection, kKeyOnTop, QStringLiteral("N"));
    } else {
        menu_Front->setChecked(true);
        m_platform.setTopmost(*this, true);
        m_store.StoreSetting(kAppName, kSection, kKeyOnTop, QStringLiteral("Y"));
    }
}

void Form1::menu_END_Click()
{
    SaveBarPosition(kAppName);
    RemoveTrayIcon();
    close();
    m_platform.endProgram();
}

void Form1::hideBar()
{
    // Without a notification area nothing could bring a hidden bar back, so it
    // is minimised instead, with its taskbar button back first (the tray may
    // have gone since the button was dropped). Once a tray is there again (Qt
    // adds the icon when one appears) the bar hides as usual.
    const bool tray = m_platform.trayAvailable();
    m_platform.setSkipTaskbar(*this, tray);
    if (tray)
        hide();
    else
        showMinimized();
}

void Form1::showBar()
{
    // Shown from the tray: a tray that appeared after the bar started takes the
    // place of the taskbar button from now on.
    if (m_platform.trayAvailable())
        m_platform.setSkipTaskbar(*this, true);
    // A bar minimised while there was no tray comes back as well.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
}

// Every close comes here: the exit button, the exit command, the close box and
// the window manager's close, the end of the desktop session. It never refuses.
// Closing a window ends nothing by itself (main() turns that off, as the bar
// hides into the tray): the exits end the program themselves, and after a close
// by the system SystemClose ends it once no other window of it is open.
void Form1::closeEvent(QCloseEvent* event)
{
    Form_QueryUnload();
    event->accept();
}
