/*
 * Supplies the two small widgets the help window is built with, a clickable label and a straight
 * line. The label keeps one flag between press and release to decide whether the pair was a click.
 * The line works out its geometry and end points once, in its constructor, and then only paints.
 */
#include "dialogs/helpcontrols.h"

#include <QMouseEvent>
#include <QPainter>

LinkLabel::LinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Keeps QLabel from guessing the format, so a text that looks like markup is shown as it is.
    setTextFormat(Qt::PlainText);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the position is checked; dragging off the label cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Emitted last, when the flag is already reset, because the receiver may hide the panel this
    // label is on.
    if (click)
        emit clicked();
}

LineControl::LineControl(QWidget* parent, QPoint from, QPoint to, QColor color)
    : QWidget(parent)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QRect made from two points includes both, so a level line still gets a box one pixel high.
    // From (100, 40) to (124, 61) the box is 25 by 22, and the points become (0, 0) and (24, 21)
    // inside it.
    const QRect box = QRect(from, to).normalized();
    setGeometry(box);
    m_from = from - box.topLeft();
    m_to = to - box.topLeft();
}

void LineControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(m_color, 1));
    painter.drawLine(m_from, m_to);
}
