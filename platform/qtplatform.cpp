#include "platform/qtplatform.h"

#include "platform/iconimage.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTime>
#include <QWidget>

void QtPlatform::messageBox(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("KESTAVOR V4.0"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtPlatform::beep() { QApplication::beep(); }

void QtPlatform::popupMenu(QMenu& menu) { menu.exec(QCursor::pos()); }

QImage QtPlatform::firstIcon(const QString& path, int sizePx) { return loadFirstIcon(path, sizePx); }

void QtPlatform::setTopmost(QWidget& window, bool on)
{
    window.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    window.show();
}

void QtPlatform::setSkipTaskbar(QWidget&) {}

void QtPlatform::showModal(QWidget& window)
{
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
}

void QtPlatform::endProgram() { QApplication::exit(0); }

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
    return {int(px.width() * tpp), int(px.height() * tpp)};
}

QString QtPlatform::timeOfDay() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }
