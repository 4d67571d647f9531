#pragma once

#include <QString>
#include <memory>

class QFileDialog;
class QFont;
class QMessageBox;
class QWidget;
class QWindow;

// The boxes the Qt platform shows, made ready here and shown by it, so that
// tests can look at them without a modal loop.

// The program's message box: caption "KESTAVOR V4.0", one OK, no icon, and the
// text as plain text, never interpreted.
std::unique_ptr<QMessageBox> newMessageBox(const QString& text, QWidget* parent);
// The least width of the message box, in pixels, so that a title bar in the
// given face shows the whole caption.
int messageBoxMinimumWidth(const QFont& font);

// A filter in the "description|pattern;pattern" form (pairs may repeat) in Qt's
// "description (pattern pattern)" form, ";;" between entries.
QString qtNameFilter(const QString& filter);

// The open-file dialog for one existing file, with the filter's entries, starting
// with startPath in its file-name box and its folder shown.
std::unique_ptr<QFileDialog> newOpenFileDialog(const QString& filter, const QString& startPath, QWidget* parent);

// Makes a box or dialog about to be shown modally ready for the desktop: out of
// the taskbar, and back at once whenever the window manager minimises it.
void prepareModal(QWidget& window);
// Raises the modal window, restored if minimised, and gives it the focus.
void bringModalBack(QWindow& modal);
