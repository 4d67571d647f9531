#include "bar/form1.h"

#include "bar/barplace.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "settings/settingsstore.h"
#include "slots/paging.h"
#include "slots/slotstrip.h"
#include "widgets/lazymenu.h"
#include "widgets/named.h"
#include "widgets/picturebox.h"
#include "widgets/placing.h"
#include "widgets/screenreadernames.h"
#include "widgets/twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace {

// The client area of the bar, in twips. The outer size would be 3090 x 825,
// but the controls reach down to 795 twips in client coordinates, which would
// not fit under a title bar; so the client area takes that size.
constexpr int kClientWidth = 3090;
constexpr int kClientHeight = 825;

// A picture box of the bar; with autoSize it fits its picture, else keeps the size given.
PictureBox* barButton(QWidget& frame1, const char* name, double left, double top, double width, double height,
                      const QColor& back, const char16_t* picture, bool autoSize, double tpp)
{
    auto* box = named(new PictureBox(&frame1, tpp), name);
    placing::place(*box, left, top, width, height, tpp);
    box->setBackColor(back);
    box->setBorder(PictureBox::Border::Flat);
    if (autoSize)
        box->setAutoSize(true);
    box->setPicture(Picture(picture));
    return box;
}

// Screen readers announce a window by its role; a plain widget would be a filler.
QAccessibleInterface* barAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("Form1") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

// The logo strip is also the bar's handle, but its press opens the main menu,
// which takes the pointer. While that menu is open this watches the pointer:
// once it has travelled beyond the drag distance with the button still down,
// the press was a drag, so the menu closes without running an item (the release
// would otherwise land on one) and the strip takes the pointer back.
class StripDragWatch final : public QObject {
public:
    StripDragWatch(QMenu& menu, QPoint pressedAt)
        : m_menu(menu)
        , m_pressedAt(pressedAt)
    {
        menu.installEventFilter(this);
    }
    ~StripDragWatch() override { m_menu.removeEventFilter(this); }
    StripDragWatch(const StripDragWatch&) = delete;
    StripDragWatch& operator=(const StripDragWatch&) = delete;

    bool dragged() const { return m_dragged; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_menu || event->type() != QEvent::MouseMove || m_dragged)
            return QObject::eventFilter(watched, event);
        const auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() == Qt::NoButton
            || (move->globalPosition().toPoint() - m_pressedAt).manhattanLength() <= QApplication::startDragDistance())
            return false;
        m_dragged = true;
        m_menu.close();
        return true;
    }

private:
    QMenu& m_menu;
    QPoint m_pressedAt;
    bool m_dragged = false;
};

} // namespace

Form1::Form1(SettingsStore& store, Platform& platform)
    : m_store(store)
    , m_platform(platform)
    , m_twipsPerPixel(platform.twipsPerPixelX())
{
    const double tpp = m_twipsPerPixel;
    setObjectName(QStringLiteral("Form1"));
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(barAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setWindowTitle(QStringLiteral("KESTAVOR V4.0"));
    // A fixed tool window: a thin title bar with the caption and a close box,
    // no minimize or maximize box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips::toPixels(kClientWidth, kClientHeight, tpp));
    // The system window colour is what Qt calls the base colour (Qt's own
    // "window" role is the button-face grey).
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    createControls(tpp);
    Image1.addPixmap(QPixmap::fromImage(Picture(u"icon32")));
    Image1.addPixmap(QPixmap::fromImage(Picture(u"icon16")));
    setWindowIcon(Image1);
    createMenus();
    connectHandlers();

    // Without a notification area the taskbar button is the one way back to
    // the bar, so it stays. Decided before the window is first shown, so that
    // its first frame is already the right one.
    m_platform.setSkipTaskbar(*this, m_platform.trayAvailable());
}

void Form1::createControls(double tpp)
{
    Frame1 = named(new QWidget(this), "Frame1");
    placing::place(*Frame1, -15, -90, 3120, 930, tpp);
    // Shown, with the controls' names, once the window is (see setVisible):
    // a control shown or named starts Qt's screen-reader bridge, which should
    // start after the window has been mapped, not before.
    Frame1->hide();

    // The logo keeps the size it is given; the buttons fit their pictures.
    Picture11 = barButton(*Frame1, "Picture11", 60, 135, 200, 515, QColor(0, 0, 192), u"logo", false, tpp);
    Picture13 = barButton(*Frame1, "Picture13", 60, 700, 270, 165, Qt::white, u"off", true, tpp);
    Picture17 = barButton(*Frame1, "Picture17", 351, 700, 225, 165, palette().color(QPalette::Base), u"down", true,
                          tpp);

    strip = new SlotStrip(*Frame1, m_store, m_platform, Picture(u"image2"), Picture(u"image3"));

    // Keyboard and screen readers: the top row (the logo strip, then the slots),
    // then the bottom row from the left. The focus starts on the first slot.
    Picture11->setActsAsButton();
    Picture11->setScreenReaderName(QStringLiteral("メニュー"));
    Picture13->setActsAsButton();
    Picture13->setScreenReaderName(QStringLiteral("終了"));
    Picture17->setActsAsButton();
    Picture17->setScreenReaderName(QStringLiteral("最小化"));
    QWidget::setTabOrder(Picture11, strip->buttonPicture(1));
    QWidget::setTabOrder(strip->buttonPicture(kDisplayPositions), Picture13);
    QWidget::setTabOrder(Picture13, Picture17);
    strip->buttonPicture(1)->setFocus();
}

void Form1::setVisible(bool visible)
{
    // The bar comes up beside what the user is doing (it starts at login, or from
    // a menu while another window has the keyboard), so its first show does not
    // take the focus; later shows are asked for by the user, and a second start,
    // a click or the window manager's keys activate it as any window.
    const bool first = visible && !m_shownOnce;
    setAttribute(Qt::WA_ShowWithoutActivating, first);
    if (QWindow* handle = windowHandle())
        handle->setProperty("_q_showWithoutActivating", first);
    QWidget::setVisible(visible);
    if (first) {
        m_shownOnce = true;
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        if (QWindow* handle = windowHandle())
            handle->setProperty("_q_showWithoutActivating", false);
    }
    // Still before the first frame: that is painted when the window is exposed.
    if (visible)
        showControls();
}

// Posted by the first paint, to be taken before what else waits (the tray
// icon, made at the first expose).
QEvent::Type Form1::firstFrameEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void Form1::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The slots' files are looked at once the first frame is on the screen
    // (after this paint has been flushed), so that no file can hold it back,
    // and before anything else the event loop has waiting.
    if (!m_firstFramePainted)
        QCoreApplication::postEvent(this, new QEvent(firstFrameEvent()), Qt::HighEventPriority);
    m_firstFramePainted = true;
}

bool Form1::event(QEvent* event)
{
    if (event->type() != firstFrameEvent())
        return QWidget::event(event);
    firstFrameShown();
    return true;
}

void Form1::firstFrameShown()
{
    if (m_looksStarted)
        return;
    m_looksStarted = true;
    m_platform.firstFrameShown();
}

void Form1::showControls()
{
    if (!Frame1->isHidden())
        return;
    giveWaitingNames(*this);
    Frame1->show();
}

void Form1::createMenus()
{
    // The items now; the menus that hold them when first opened.
    menu_Min = namedAction(this, u"最小化(&M)", "menu_Min");
    menu_SWITCH = namedAction(this, u"ｱｲｺﾝの数の変更(&N)", "menu_SWITCH");
    menu_Front = namedAction(this, u"常に手前に表示", "menu_Front");
    menu_Front->setCheckable(true);
    menu_Front->setChecked(false);
    menu_help1 = namedAction(this, u"ヘルプ(&H)", "menu_help1");
    menu_END = namedAction(this, u"終了(&X)", "menu_END");

    menu_reload = namedAction(this, u"元に戻す(&R)", "menu_reload");
    menu_Ver = namedAction(this, u"ﾊﾞｰｼﾞｮﾝ情報(&V)", "menu_Ver");
    menu_help = namedAction(this, u"ヘルプ(&H)", "menu_help");
    menu_ENDT = namedAction(this, u"終了(&X)", "menu_ENDT");
}

QMenu& Form1::fileMenu()
{
    return menuWhenNeeded(menu_file, this, QStringLiteral("ﾌｧｲﾙ(&F)"), "menu_file",
                          {menu_Min, menu_SWITCH, menu_Front, menu_help1, menu_END});
}

QMenu& Form1::popMenu()
{
    return menuWhenNeeded(menu_POP, this, QStringLiteral("ﾎﾟｯﾌﾟｱｯﾌﾟ"), "menu_POP",
                          {menu_reload, menu_Ver, menu_help, menu_ENDT});
}

void Form1::connectHandlers()
{
    connect(Picture11, &PictureBox::mouseDown, this, &Form1::Picture11_MouseDown);
    connect(Picture11, &PictureBox::mouseUp, this, &Form1::Picture11_MouseUp);
    connect(Picture11, &PictureBox::activated, this, &Form1::Picture11_Activated);
    connect(Picture13, &PictureBox::clicked, this, &Form1::Picture13_Click);
    connect(Picture13, &PictureBox::activated, this, &Form1::Picture13_Click);
    connect(Picture17, &PictureBox::clicked, this, &Form1::Picture17_Click);
    connect(Picture17, &PictureBox::activated, this, &Form1::Picture17_Click);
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
    m_platform.setTrayCallback([this](TrayEvent event) { Form_MouseMove(event); });
    m_platform.setTrayShownCallback([this](bool shown) { trayIconShown(shown); });
    m_platform.setPlaceCheckCallback([this] { keepOnScreen(); });
    m_platform.setThemeChangeCallback([this] { strip->showPage(); });
}

Form1::~Form1()
{
    // The platform outlives the bar; it must not call back into a dead window.
    m_platform.setTrayCallback({});
    m_platform.setTrayShownCallback({});
    m_platform.setPlaceCheckCallback({});
    m_platform.setThemeChangeCallback({});
}

void Form1::Form_Load()
{
    // What start-up reads (the place, the count and the first page) is read as one.
    std::optional<SettingsStore::ReadGroup> reads(std::in_place, m_store);
    const float x = m_settings.barLeft();
    const float y = m_settings.barTop();
    setLeft(x);
    setTop(y);
    keepOnScreen();

    const QString onTop = m_settings.onTop();
    if (onTop == QLatin1String("Y")) {
        m_platform.setTopmost(*this, true);
        menu_Front->setChecked(true);
    } else if (!onTop.isEmpty()) {
        menu_Front->setChecked(false);
        m_platform.setTopmost(*this, false);
    }

    // The offset is 0 and the maximum is never below 0, so this raises no Change.
    if (const std::optional<int> max = StoredMaximum(m_settings.slotCount()))
        strip->setScrollMaximum(*max);

    strip->showPage();
    reads.reset();

    AddTrayIcon();
    // A bar that is never painted (mapped on a desktop not shown, say) still
    // gets its pictures.
    QTimer::singleShot(kLooksAtTheLatestMs, this, [this] { firstFrameShown(); });
}

void Form1::Form_QueryUnload()
{
    // The saves of one exit are told once, whichever exit runs this.
    SettingsStore::SaveGroup exit(m_store);
    SaveBarPosition(BarSettings::Spelling::Mixed);
    RemoveTrayIcon();
}

void Form1::SaveBarPosition(BarSettings::Spelling app)
{
    // Otherwise the place saved last stays; also where no place can be known
    // (native Wayland), so that the next session finds the real one.
    if (!m_platform.placesKnown(*this)
        || !PlaceWorthSaving(m_platform.framePlaced(*this), frameGeometry(), m_platform.screens()))
        return;
    m_settings.saveBarPlace(app, Left(), Top());
}

// The bar is the program's only window: one off every screen is brought onto
// the nearest, and so is one that a change of the screens left partly off.
// Only moved, never saved: the place stored stays until a save.
void Form1::keepOnScreen()
{
    if (!m_platform.placesKnown(*this))
        return;
    const QRect frame = frameGeometry();
    const QList<QRect> screens = m_platform.screens();
    const QList<QRect> available = m_platform.availableAreas();
    // The screens as the last look found them; at the first look there were none.
    const QList<QRect> before = std::exchange(m_screensSeen, screens);
    // Moved before the window manager framed it, the bar went on by its own
    // size; its title bar may still hang off the edge.
    const bool settle = m_settleWhenPlaced && m_platform.framePlaced(*this);
    if (settle)
        m_settleWhenPlaced = false;
    QPoint to;
    if (settle)
        to = FitOnNearestScreen(frame, screens, available);
    else if (!before.isEmpty() && before != screens)
        to = PlaceAfterScreensChange(frame, before, screens, available);
    else
        to = PlaceOnSomeScreen(frame, screens, available);
    if (to == frame.topLeft())
        return;
    move(to);
    if (!m_platform.framePlaced(*this))
        m_settleWhenPlaced = true;
}

float Form1::Left() const { return placing::left(*this, m_twipsPerPixel); }
float Form1::Top() const { return placing::top(*this, m_twipsPerPixel); }
void Form1::setLeft(float twipsLeft) { placing::setLeft(*this, twipsLeft, m_twipsPerPixel); }
void Form1::setTop(float twipsTop) { placing::setTop(*this, twipsTop, m_twipsPerPixel); }

void Form1::Picture11_MouseDown(int, int, float x, float y)
{
    PressX = x;
    PressY = y;
    SaveBarPosition(BarSettings::Spelling::Mixed);
    const QPoint pressedAt = Picture11->mapToGlobal(QPointF(x / m_twipsPerPixel, y / m_twipsPerPixel)).toPoint();
    const StripDragWatch drag(fileMenu(), pressedAt);
    m_platform.popupMenu(fileMenu());
    // A drag: the release comes to the strip, which moves the bar by the travel.
    // The menu gave up the pointer as it closed; the button may have gone up since.
    if (drag.dragged() && QGuiApplication::mouseButtons() != Qt::NoButton)
        Picture11->grabMouse();
}

void Form1::Picture11_MouseUp(int, int, float x, float y)
{
    if (QWidget::mouseGrabber() == Picture11)
        Picture11->releaseMouse();
    setLeft(Left() + (x - PressX));
    setTop(Top() + (y - PressY));
    SaveBarPosition(BarSettings::Spelling::Upper);
}

// As a press on the strip does, it saves the position first; the menu opens at
// the strip, and nothing moves the bar.
void Form1::Picture11_Activated()
{
    SaveBarPosition(BarSettings::Spelling::Mixed);
    m_platform.popupMenuAt(fileMenu(), *Picture11);
}

void Form1::Picture13_Click()
{
    SettingsStore::SaveGroup exit(m_store);
    SaveBarPosition(BarSettings::Spelling::Mixed);
    close();
    m_platform.endProgram();
}

void Form1::Picture17_Click()
{
    SaveBarPosition(BarSettings::Spelling::Mixed);
    hideBar();
}

void Form1::menu_Min_Click() { hideBar(); }

void Form1::menu_Front_Click()
{
    if (menu_Front->isChecked()) {
        menu_Front->setChecked(false);
        m_platform.setTopmost(*this, false);
        m_settings.storeOnTop(false);
    } else {
        menu_Front->setChecked(true);
        m_platform.setTopmost(*this, true);
        m_settings.storeOnTop(true);
    }
}

void Form1::menu_END_Click()
{
    SettingsStore::SaveGroup exit(m_store);
    SaveBarPosition(BarSettings::Spelling::Mixed);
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

// A panel or a StatusNotifierItem host that started after the bar has taken the
// icon in: the icon is the way back from now on, so the taskbar button goes at
// once. When the last one that held it goes, the button comes back; a bar hidden
// into that tray would have no way back, so it waits minimised on its button.
void Form1::trayIconShown(bool shown)
{
    m_platform.setSkipTaskbar(*this, shown);
    if (!shown && m_shownOnce && !isVisible())
        showMinimized();
}

void Form1::bringForward() { showBar(); }

void Form1::showBar()
{
    // Shown from the tray: a tray that appeared after the bar started takes the
    // place of the taskbar button from now on.
    if (m_platform.trayAvailable())
        m_platform.setSkipTaskbar(*this, true);
    // A bar minimised while there was no tray comes back as well.
    m_platform.restoreWindow(*this);
    raise();
    // Brought back by the user, it takes the keyboard too.
    m_platform.activateWindow(*this);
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

// F10 opens the main menu, as it opens the menu bar of other programs here.
// Keys a control uses itself never arrive.
void Form1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            Picture11_Activated();
        return;
    }
    QWidget::keyPressEvent(event);
}
