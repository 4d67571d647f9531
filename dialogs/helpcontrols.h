#pragma once

#include <QColor>
#include <QLabel>
#include <QPoint>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;

// A label that acts as a link: a press and a release on it is a click.
class LinkLabel final : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QWidget* parent);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

// A one-pixel line between two points of its parent, in pixels; it takes no
// mouse input, so it never hides what lies under it.
class LineControl final : public QWidget {
    Q_OBJECT
public:
    LineControl(QWidget* parent, QPoint from, QPoint to, QColor color);

    QPoint from() const { return m_from; }
    QPoint to() const { return m_to; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_from;
    QPoint m_to;
    QColor m_color;
};
