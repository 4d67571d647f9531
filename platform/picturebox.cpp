/*
 * Paints a widget in layers, from back to front: background colour, picture, accumulated drawing,
 * border. Setting a picture throws the drawing away, while each drawn image adds to it. Painting
 * and the exported contents stack the same layers, but the export leaves out the border. Mouse
 * events go out as signals with numeric button and modifier codes and positions in twips.
 */
#include "platform/picturebox.h"

#include "platform/twips.h"

#include <QMouseEvent>
#include <QPainter>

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

// The codes are separate bits, so held keys add up: Shift with Alt gives 1 + 4 = 5.
int shiftCode(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace

PictureBox::PictureBox(QWidget* parent, double twipsPerPixel)
    : QWidget(parent)
    , m_twipsPerPixel(twipsPerPixel)
{
    // Qt then does not clear the widget before a paint, so paintEvent must cover every pixel
    // itself; its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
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

void PictureBox::setAutoSize(bool on)
{
    // Takes effect at the next setPicture; the present size stays.
    m_autoSize = on;
}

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
        // The widget is sized in logical pixels: a 64x64 image of ratio 2 counts as 32x32, and a
        // sunken border makes the widget 36x36.
        const QSize logical = (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
        resize(logical + QSize(2 * borderWidth(), 2 * borderWidth()));
    }
    update();
}

void PictureBox::drawImage(const QImage& image, int x, int y)
{
    const qreal dpr = devicePixelRatioF();
    const QSize inner = size() - QSize(2 * borderWidth(), 2 * borderWidth());
    // The layer is kept in device pixels: a 100x50 box with a flat border at ratio 1.5 has a 98x48
    // inside and a 147x72 layer. After a change of size, border or ratio that alters this, the
    // next call starts an empty layer and earlier drawing is lost.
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
    // QRect's right() and bottom() are the last pixel column and row.
    const QRect r = rect();
    switch (m_border) {
    case Border::None:
        break;
    case Border::Flat:
        painter.setPen(Qt::black);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height, so it is shrunk
        // to stay inside the widget.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        break;
    case Border::Sunken:
        painter.setPen(QColor(128, 128, 128));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn after the grey lines, so white takes the two corners they share.
        painter.setPen(Qt::white);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.setPen(QColor(64, 64, 64));
        painter.drawLine(r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1));
        painter.drawLine(r.topLeft() + QPoint(1, 1), r.bottomLeft() + QPoint(1, -1));
        painter.setPen(QColor(223, 223, 223));
        painter.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1));
        painter.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() + QPoint(-1, -1));
        break;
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
    // A release can arrive from outside the widget, as Qt keeps sending events to the pressed one;
    // it then gives mouseUp without clicked. Pressing another button meanwhile also cancels the
    // click.
    if (m_pressInside && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    m_pressInside = false;
}
