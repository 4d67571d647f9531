#include "app/form1.h"

#include "platform/picturebox.h"
#include "platform/platform.h"
#include "slots/settingsstore.h"
#include "slots/slotstrip.h"

#include <QCloseEvent>
#include <QMenu>

Form1::Form1(SettingsStore& store, Platform& platform)
    : m_store(store)
    , m_platform(platform)
    , m_twipsPerPixel(platform.twipsPerPixelX())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("KESTAVOR V4.0"));
    Frame1 = new QWidget(this);
    Picture11 = new PictureBox(Frame1, m_twipsPerPixel);
    Picture13 = new PictureBox(Frame1, m_twipsPerPixel);
    Picture17 = new PictureBox(Frame1, m_twipsPerPixel);
    strip = new SlotStrip(*Frame1, store, platform, QImage(), QImage());
    menu_file = new QMenu(QStringLiteral("ﾌｧｲﾙ(&F)"), this);
    menu_Min = menu_file->addAction(QStringLiteral("最小化(&M)"));
    menu_SWITCH = menu_file->addAction(QStringLiteral("ｱｲｺﾝの数の変更(&N)"));
    menu_Front = menu_file->addAction(QStringLiteral("常に手前に表示"));
    menu_help1 = menu_file->addAction(QStringLiteral("ヘルプ(&H)"));
    menu_END = menu_file->addAction(QStringLiteral("終了(&X)"));
    menu_POP = new QMenu(QStringLiteral("ﾎﾟｯﾌﾟｱｯﾌﾟ"), this);
    menu_reload = menu_POP->addAction(QStringLiteral("元に戻す(&R)"));
    menu_Ver = menu_POP->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&V)"));
    menu_help = menu_POP->addAction(QStringLiteral("ヘルプ(&H)"));
    menu_ENDT = menu_POP->addAction(QStringLiteral("終了(&X)"));
}

Form1::~Form1() = default;

void Form1::Form_Load() {}
void Form1::Form_QueryUnload() {}
void Form1::SaveBarPosition(const QString&) {}
float Form1::Left() const { return 0; }
float Form1::Top() const { return 0; }
void Form1::setLeft(float) {}
void Form1::setTop(float) {}
void Form1::Picture11_MouseDown(int, int, float, float) {}
void Form1::Picture11_MouseUp(int, int, float, float) {}
void Form1::Picture13_Click() {}
void Form1::Picture17_Click() {}
void Form1::menu_Min_Click() {}
void Form1::menu_Front_Click() {}
void Form1::menu_END_Click() {}
void Form1::hideBar()
{
    // Without a notification area nothing could bring a hidden bar back, so it
    // keeps its taskbar button and is minimised instead. Once a tray is there
    // (Qt adds the icon when one appears later) the bar hides as usual.
    if (!m_platform.trayAvailable()) {
        showMinimized();
        return;
    }
    m_platform.setSkipTaskbar(*this);
    hide();
}

void Form1::showBar()
{
    // A bar minimised while there was no tray comes back as well.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}
QPoint Form1::pixelPosition() const { return pos(); }
void Form1::closeEvent(QCloseEvent* event) { event->accept(); }
bool Form1::event(QEvent* event) { return QWidget::event(event); }
