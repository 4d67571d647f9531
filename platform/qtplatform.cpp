#include "platform/qtplatform.h"
#include "platform/wayland/layershell.h"

#include "platform/qtdialogs.h"
#include "platform/x11/x11.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <QWindow>

std::unique_ptr<QMessageBox> newMessageBox(const QString& text, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QStringLiteral("KESTAVOR V4.0"), text,
                                             QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    // Some themes put an icon on dialog buttons (the generic one a check mark on OK).
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    // A box sized to a short text is narrower than its caption: window managers
    // cut the caption ("K... .0" under openbox). QMessageBox sizes itself as it
    // opens, so the width goes in as a spacer across its layout.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(messageBoxMinimumWidth(box->font()), 0, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    return box;
}

int messageBoxMinimumWidth(const QFont& font)
{
    // Title bars draw the caption in a bold face and put a few buttons and an
    // icon beside it, each about as wide as two lines of text are high.
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(QStringLiteral("KESTAVOR V4.0")) + 10 * metrics.height();
}

namespace {

// Restores the window if it is minimised, raises it and gives it the focus.
void bringBack(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

// A modal window is the one way on while it is open: the other windows take no
// input. A window manager that minimises it anyway (openbox offers that on every
// window, hints or not) would leave nothing to click, so it comes straight back.
class KeepInReach final : public QObject {
public:
    explicit KeepInReach(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::WindowStateChange && m_window.isModal()
            && (m_window.windowState() & Qt::WindowMinimized)) {
            // After the state change has been handled, not inside it.
            QTimer::singleShot(0, this, [this] { bringBack(m_window); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
};

} // namespace

// A press on a window the modal one blocks: the modal window comes to the front.
void bringModalBack(QWindow& modal)
{
    modal.setWindowStates(modal.windowStates() & ~Qt::WindowMinimized);
    modal.raise();
    modal.requestActivate();
}

// The boxes and dialogs the platform opens stay out of the taskbar (as their
// owner does; a panel such as tint2 lists a window that belongs to one without
// a taskbar button) and are never lost while modal.
void prepareModal(QWidget& window)
{
    x11::setSkipTaskbar(window, true);
    new KeepInReach(window);
}

void QtPlatform::messageBox(const QString& text)
{
    // A child of the active window, so that it stays above a bar kept on top;
    // the guard notices when that parent takes it along.
    QPointer<QWidget> parent = QApplication::activeWindow();
    QPointer<QMessageBox> box = newMessageBox(text, parent).release();
    prepareModal(*box);
    const x11::PressWhileModal reach(bringModalBack);
    box->exec();
    delete box;
    // openbox gives the focus back to no window when a box closes over a tool
    // window without a taskbar button; the keyboard needs it on the bar again.
    if (parent && parent->isVisible() && !QApplication::activeWindow())
        parent->activateWindow();
}

void QtPlatform::beep() { QApplication::beep(); }

// The chosen action's handler runs inside exec, before it returns.
void QtPlatform::popupMenu(QMenu& menu) { menu.exec(QCursor::pos()); }

void QtPlatform::popupMenuAt(QMenu& menu, QWidget& control)
{
    menu.exec(control.mapToGlobal(QPoint(0, control.height())));
}

void QtPlatform::holdBar(QWidget& bar)
{
    m_bar = &bar;
    m_layerBar = layershell::attach(bar);
}

void QtPlatform::setTopmost(QWidget& window, bool on)
{
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // QWidget::setWindowFlag would destroy the native window and make a new,
    // hidden one. A window not made yet is simply made with the flag; for one that
    // exists the flag changes on the native window, which keeps the X window, its
    // place and its visibility, and Qt asks the window manager for
    // _NET_WM_STATE_ABOVE (a client message while mapped, the property at the next
    // map). Qt 6.4 remakes the X window at the next show after such a change, so
    // an unmade window is not made here just to change its flag.
    window.overrideWindowFlags(flags);
    if (QWindow* handle = window.windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, on);
    if (m_layerBar)
        layershell::setTopmost(window, on);
    window.show();
}

void QtPlatform::setSkipTaskbar(QWidget& window, bool on)
{
    // A window with a taskbar button hides by being minimised, which window
    // managers refuse to a window without the minimise function; one that is
    // left out of the taskbar hides into the tray and has no minimise box.
    // A tool window keeps its taskbar button only where the window manager
    // lets it (mutter and metacity leave every utility window out of the
    // taskbar, the overview and Alt+Tab, and mutter will not minimise one),
    // so a window that keeps its button is an ordinary one meanwhile. A window
    // that belongs to another (a dialog of the bar) keeps the kind it was made
    // with: only its taskbar state follows.
    const Qt::WindowType type = on ? Qt::Tool : Qt::Window;
    if (!window.parentWidget()
        && (window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint) == on || window.windowType() != type)) {
        Qt::WindowFlags flags = window.windowFlags();
        flags.setFlag(Qt::WindowMinimizeButtonHint, !on);
        flags = (flags & ~Qt::WindowType_Mask) | type;
        // On the native window, as for the stays-on-top flag: the X window stays.
        window.overrideWindowFlags(flags);
        if (QWindow* handle = window.windowHandle())
            handle->setFlags(flags);
    }
    x11::setSkipTaskbar(window, on);
}

void QtPlatform::restoreWindow(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    if (!window.isVisible())
        x11::mapNormally(window);
    window.show();
}

void QtPlatform::activateWindow(QWidget& window)
{
    QPointer<QWidget> shown(&window);
    x11::afterServerTime(window, [shown] {
        if (shown && shown->isVisible())
            shown->activateWindow();
    });
}

namespace {

// Ends a modal loop when its window is closed or hidden by the program; a
// spontaneous hide (the window manager minimising it) leaves it open.
class HideWatcher final : public QObject {
public:
    explicit HideWatcher(QEventLoop& loop)
        : m_loop(loop)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

} // namespace

void QtPlatform::showModal(QWidget& window)
{
    new KeepInReach(window);
    const x11::PressWhileModal reach(bringModalBack);
    if (auto* dialog = qobject_cast<QDialog*>(&window)) {
        dialog->exec();
        return;
    }
    if (window.isVisible())
        window.hide(); // modality takes effect when the window is shown
    QPointer<QWidget> guard(&window);
    QEventLoop loop;
    HideWatcher watcher(loop);
    window.installEventFilter(&watcher);
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    if (window.isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (guard)
        guard->removeEventFilter(&watcher);
}

void QtPlatform::endProgram()
{
    // exit() ends every running event loop, the nested ones of menus and boxes
    // included, and makes any new one return at once, so no further event is
    // handled; the windows are destroyed as main() returns, which sends them no
    // close event, so no QueryUnload runs. Nothing here asks Qt to quit, which
    // would close the windows first.
    QCoreApplication::exit(0);
}

namespace {

// Set on a QWindow once it has been placed; a window made anew starts without it.
constexpr char kPlacedProperty[] = "framePlaced";
// Whether the window was exposed at its last expose event.
constexpr char kExposedProperty[] = "exposedNow";

// Sees each window become exposed, which it does once mapped: by then the window
// manager has reparented and placed it, and Qt knows where its frame is.
class PlaceWatcher final : public QObject {
public:
    explicit PlaceWatcher(std::function<void()> firstPlaced)
        : m_firstPlaced(std::move(firstPlaced))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || !watched->isWindowType())
            return QObject::eventFilter(watched, event);
        auto* window = static_cast<QWindow*>(watched);
        const bool exposed = window->isExposed();
        const bool before = window->property(kExposedProperty).toBool();
        window->setProperty(kExposedProperty, exposed);
        if (exposed && !before) {
            // Mapped again after a hide: a window manager lets go of the windows
            // that belong to a window it no longer manages (openbox stacks them as
            // strangers from then on), so they say again whom they belong to and
            // go back above it.
            if (window->property(kPlacedProperty).toBool()) {
                for (QWindow* other : QGuiApplication::topLevelWindows())
                    if (other != window && other->transientParent() == window && other->isVisible()) {
                        x11::renewTransientFor(*other);
                        other->raise();
                    }
            } else if (m_firstPlaced)
                m_firstPlaced();
            window->setProperty(kPlacedProperty, true);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_firstPlaced;
};

} // namespace

std::unique_ptr<QObject> QtPlatform::watchPlaces()
{
    auto watcher = std::make_unique<PlaceWatcher>([this] { placeCheckSoon(); });
    if (qApp)
        qApp->installEventFilter(watcher.get());
    if (qGuiApp) {
        for (QScreen* screen : QGuiApplication::screens())
            watchScreen(screen, watcher.get());
        QObject::connect(qGuiApp, &QGuiApplication::screenAdded, watcher.get(),
                         [this, context = watcher.get()](QScreen* screen) {
            watchScreen(screen, context);
            placeCheckSoon();
        });
        QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, watcher.get(), [this] { placeCheckSoon(); });
    }
    return watcher;
}

void QtPlatform::watchScreen(QScreen* screen, QObject* context)
{
    QObject::connect(screen, &QScreen::geometryChanged, context, [this] { placeCheckSoon(); });
    QObject::connect(screen, &QScreen::availableGeometryChanged, context, [this] { placeCheckSoon(); });
}

// Once the change has been handled everywhere (a removed screen is still in the
// list while it is reported, the frame not yet known while its expose is seen).
void QtPlatform::placeCheckSoon()
{
    QTimer::singleShot(0, m_placeWatcher.get(), [this] {
        if (m_placeCheck)
            m_placeCheck();
    });
}

void QtPlatform::setPlaceCheckCallback(std::function<void()> callback) { m_placeCheck = std::move(callback); }

// On Wayland only the bar's, where it is a layer surface, whose place is its
// margins; the compositor places every other window where it likes.
bool QtPlatform::placesKnown(const QWidget& window)
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        || (layershell::active() && &window == m_bar);
}

bool QtPlatform::framePlaced(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle && handle->property(kPlacedProperty).toBool();
}

QList<QRect> QtPlatform::screens()
{
    QList<QRect> rects;
    for (const QScreen* screen : QGuiApplication::screens())
        rects << screen->geometry();
    return rects;
}

QList<QRect> QtPlatform::availableAreas()
{
    QList<QRect> rects;
    for (const QScreen* screen : QGuiApplication::screens())
        rects << screen->availableGeometry();
    return rects;
}

double QtPlatform::twipsPerPixelX()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? 1440.0 / screen->logicalDotsPerInchX() : 15.0;
}

QSize QtPlatform::screenSizeTwips()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize px = screen ? screen->size() : QSize(800, 600);
    const double tpp = twipsPerPixelX();
    return {qRound(px.width() * tpp), qRound(px.height() * tpp)};
}

QString QtPlatform::timeOfDay() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }
