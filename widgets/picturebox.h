#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// A picture box: a background colour, an optional border, an assigned picture
// and a persistent image that drawing lands in and that survives repaints.
// Mouse events carry the button (1 left, 2 right, 4 middle), the shift state
// and the point in twips in the box's own coordinates.
class PictureBox final : public QWidget {
    Q_OBJECT
public:
    enum class Border { None, Flat, Sunken };

    PictureBox(QWidget* parent, double twipsPerPixel);

    void setBackColor(const QColor& color);
    void setBorder(Border border);
    // When on, the box takes the size of a picture assigned to it (plus its border).
    void setAutoSize(bool on);

    // Assigns a picture (the empty image clears the box: no picture, no drawing).
    void setPicture(const QImage& picture);
    void clearPicture() { setPicture(QImage()); }
    const QImage& picture() const { return m_picture; }
    // Draws the image at (x, y) pixels inside the border into the persistent image.
    void drawImage(const QImage& image, int x = 0, int y = 0);
    // What the box shows inside its border: background, picture and drawing.
    QImage contents() const;
    bool isBlank() const { return m_picture.isNull() && m_drawing.isNull(); }

    // Makes the box a button for the keyboard and for assistive tools: Tab
    // reaches it (a click does not move the focus, so the mouse works as
    // before), Return, Enter or Space activate it, and it is exposed as a push
    // button. With a menu, the Menu key or Shift+F10 ask for it as well.
    void setActsAsButton(bool withMenu = false);
    bool actsAsButton() const { return m_actsAsButton; }
    bool hasMenu() const { return m_hasMenu; }
    // The name screen readers give the box. It is kept here rather than as
    // Qt's accessible name, which would make the box's accessible object at
    // once and, before the bar is on the screen, start Qt's screen-reader
    // bridge while the bar is still being built; screen readers are told of a
    // change once the box's window is shown.
    void setScreenReaderName(const QString& name);
    const QString& screenReaderName() const { return m_screenReaderName; }

signals:
    void mouseDown(int button, int shift, float x, float y);
    void mouseUp(int button, int shift, float x, float y);
    void clicked();
    // Return, Enter or Space on the focused box, or a screen reader's press.
    void activated();
    // The Menu key or Shift+F10 on the focused box, or a screen reader's "show menu".
    void menuRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int borderWidth() const;

    double m_twipsPerPixel;
    QColor m_backColor{192, 192, 192};
    Border m_border = Border::None;
    bool m_autoSize = false;
    QImage m_picture;
    QImage m_drawing;
    bool m_pressInside = false;
    bool m_actsAsButton = false;
    bool m_hasMenu = false;
    QString m_screenReaderName;
};
