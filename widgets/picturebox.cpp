#include "widgets/picturebox.h"

#include "widgets/twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

int shiftCode(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
        | (modifiers & Qt::AltModifier ? 4 : 0);
}

enum class ButtonKey { None, Press, Menu };

ButtonKey buttonKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return mods == Qt::NoModifier ? ButtonKey::Press : ButtonKey::None;
    case Qt::Key_Menu:
        return mods == Qt::NoModifier ? ButtonKey::Menu : ButtonKey::None;
    case Qt::Key_F10:
        return mods == Qt::ShiftModifier ? ButtonKey::Menu : ButtonKey::None;
    default:
        return ButtonKey::None;
    }
}

// What assistive tools see of a picture box: a push button when it acts as one,
// otherwise a picture.
class PictureBoxAccessible final : public QAccessibleWidget {
public:
    explicit PictureBoxAccessible(PictureBox* box)
        : QAccessibleWidget(box, QAccessible::Graphic)
    {
    }

    QAccessible::Role role() const override
    {
        return box()->actsAsButton() ? QAccessible::Button : QAccessible::Graphic;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && box()->accessibleName().isEmpty())
            return box()->screenReaderName();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (box()->actsAsButton()) {
            names << pressAction();
            if (box()->hasMenu())
                names << showMenuAction();
        }
        return names;
    }

    // Queued: what a press does may open a modal box or a menu, and the tool
    // that asked is waiting for its answer meanwhile.
    void doAction(const QString& name) override
    {
        if (box()->actsAsButton() && name == pressAction())
            QMetaObject::invokeMethod(box(), &PictureBox::activated, Qt::QueuedConnection);
        else if (box()->hasMenu() && name == showMenuAction())
            QMetaObject::invokeMethod(box(), &PictureBox::menuRequested, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(name);
    }

private:
    PictureBox* box() const { return static_cast<PictureBox*>(widget()); }
};

QAccessibleInterface* pictureBoxAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("PictureBox") && object && object->isWidgetType())
        return new PictureBoxAccessible(static_cast<PictureBox*>(object));
    return nullptr;
}

} // namespace

PictureBox::PictureBox(QWidget* parent, double twipsPerPixel)
    : QWidget(parent)
    , m_twipsPerPixel(twipsPerPixel)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(pictureBoxAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
}

void PictureBox::setScreenReaderName(const QString& name)
{
    if (name == m_screenReaderName)
        return;
    m_screenReaderName = name;
    if (window()->isVisible()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void PictureBox::setActsAsButton(bool withMenu)
{
    m_actsAsButton = true;
    m_hasMenu = withMenu;
    setFocusPolicy(Qt::TabFocus);
}

void PictureBox::setBackColor(const QColor& color)
{
    m_backColor = color;
    update();
}

void PictureBox::setBorder(Border border)
{
    m_border = border;
    update();
}

void PictureBox::setAutoSize(bool on) { m_autoSize = on; }

int PictureBox::borderWidth() const
{
    switch (m_border) {
    case Border::None:
        return 0;
    case Border::Flat:
        return 1;
    case Border::Sunken:
        return 2;
    }
    return 0;
}

void PictureBox::setPicture(const QImage& picture)
{
    m_picture = picture;
    m_drawing = QImage();
    if (m_autoSize && !picture.isNull()) {
        const QSize logical = (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
        resize(logical + QSize(2 * borderWidth(), 2 * borderWidth()));
    }
    update();
}

void PictureBox::drawImage(const QImage& image, int x, int y)
{
    const qreal dpr = devicePixelRatioF();
    const QSize inner = size() - QSize(2 * borderWidth(), 2 * borderWidth());
    if (m_drawing.isNull() || m_drawing.size() != inner * dpr) {
        m_drawing = QImage(inner * dpr, QImage::Format_ARGB32_Premultiplied);
        m_drawing.setDevicePixelRatio(dpr);
        m_drawing.fill(Qt::transparent);
    }
    QPainter painter(&m_drawing);
    painter.drawImage(QPoint(x, y), image);
    update();
}

QImage PictureBox::contents() const
{
    const QSize inner = size() - QSize(2 * borderWidth(), 2 * borderWidth());
    QImage out(inner, QImage::Format_ARGB32_Premultiplied);
    out.fill(m_backColor);
    QPainter painter(&out);
    if (!m_picture.isNull())
        painter.drawImage(QPoint(0, 0), m_picture);
    if (!m_drawing.isNull())
        painter.drawImage(QPoint(0, 0), m_drawing);
    return out;
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int b = borderWidth();
    painter.fillRect(rect(), m_backColor);
    if (!m_picture.isNull())
        painter.drawImage(QPoint(b, b), m_picture);
    if (!m_drawing.isNull())
        painter.drawImage(QPoint(b, b), m_drawing);
    // The edges are filled as one-pixel rectangles: a pen would take them
    // through Qt's general stroker, several times the work of the picture.
    const QRect r = rect();
    const auto top = [&](int inset, const QColor& c) {
        painter.fillRect(r.left() + inset, r.top() + inset, r.width() - 2 * inset, 1, c);
    };
    const auto left = [&](int inset, const QColor& c) {
        painter.fillRect(r.left() + inset, r.top() + inset, 1, r.height() - 2 * inset, c);
    };
    const auto bottom = [&](int inset, const QColor& c) {
        painter.fillRect(r.left() + inset, r.bottom() - inset, r.width() - 2 * inset, 1, c);
    };
    const auto right = [&](int inset, const QColor& c) {
        painter.fillRect(r.right() - inset, r.top() + inset, 1, r.height() - 2 * inset, c);
    };
    switch (m_border) {
    case Border::None:
        break;
    case Border::Flat:
        top(0, Qt::black);
        left(0, Qt::black);
        bottom(0, Qt::black);
        right(0, Qt::black);
        break;
    case Border::Sunken:
        // Dark above and to the left, light below and to the right; the
        // light edges are drawn last and so own the two far corners.
        top(0, QColor(128, 128, 128));
        left(0, QColor(128, 128, 128));
        bottom(0, Qt::white);
        right(0, Qt::white);
        top(1, QColor(64, 64, 64));
        left(1, QColor(64, 64, 64));
        bottom(1, QColor(223, 223, 223));
        right(1, QColor(223, 223, 223));
        break;
    }
    // The focus is drawn only once the keyboard has been used, as buttons do.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = r;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event)
{
    m_pressInside = event->button() == Qt::LeftButton;
    const QPointF p = event->position();
    emit mouseDown(buttonCode(event->button()), shiftCode(event->modifiers()),
                   float(twips::fromPixels(p.x(), m_twipsPerPixel)), float(twips::fromPixels(p.y(), m_twipsPerPixel)));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    emit mouseUp(buttonCode(event->button()), shiftCode(event->modifiers()),
                 float(twips::fromPixels(p.x(), m_twipsPerPixel)), float(twips::fromPixels(p.y(), m_twipsPerPixel)));
    if (m_pressInside && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    m_pressInside = false;
}

// The second press of a double-click is a double-click, not another press: it
// gives no MouseDown, and its release no Click.
void PictureBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_pressInside = false;
    event->accept();
}

void PictureBox::keyPressEvent(QKeyEvent* event)
{
    const ButtonKey key = m_actsAsButton ? buttonKey(*event) : ButtonKey::None;
    if (key == ButtonKey::None || (key == ButtonKey::Menu && !m_hasMenu)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held key starts a program once, not once per repeat.
    if (event->isAutoRepeat())
        return;
    if (key == ButtonKey::Press)
        emit activated();
    else
        emit menuRequested();
}

// The Menu key has been handled as a key press already; a right press comes
// through mouseDown.
void PictureBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_hasMenu)
        event->accept();
    else
        QWidget::contextMenuEvent(event);
}

// Qt hands the focus on when the focused widget is hidden. A box is hidden only
// for the pressed look of a slot and comes back at once, so it keeps the focus
// rather than pass it to its neighbour for that moment.
bool PictureBox::focusNextPrevChild(bool next)
{
    if (isHidden() && hasFocus())
        return true;
    return QWidget::focusNextPrevChild(next);
}
