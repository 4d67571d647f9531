#pragma once

#include <QByteArray>
#include <QString>

// The one line said when the toolkit finds no screen to show the bar on,
// naming what it tried: the platform asked for and the display variables.
QString noDisplayMessage(const QByteArray& qtQpaPlatform, const QByteArray& display, const QByteArray& waylandDisplay);

// Kept alive around the construction of QApplication. Qt ends the process
// with abort() (and a core, and advice to reinstall) when no platform plugin
// can reach a screen; while a guard lives, that ends it with status 1 and
// noDisplayMessage on stderr instead. The toolkit's own lines meanwhile are
// held back and passed on once the guard ends without a failure.
class NoDisplayGuard final {
public:
    NoDisplayGuard();
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard&) = delete;
    NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;
};
