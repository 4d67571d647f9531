// A plain window for the Wayland end-to-end tests: under a tiling compositor it
// fills the output, and it asks to fill it elsewhere, so it covers the bar's
// place. Filled with one colour.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("cover"));
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xc0, 0x20, 0x20));
    window.setPalette(palette);
    window.resize(300, 200);
    window.showMaximized();
    return app.exec();
}
