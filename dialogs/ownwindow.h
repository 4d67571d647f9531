#pragma once

#include <QString>

class Platform;
class QWidget;

// What each of the bar's own windows begins with: its name, its title, the
// design font, and a fixed inside of width x height twips (given to the inside,
// so that nothing is cut off by the caption bar); it goes when it is closed.
void setUpOwnWindow(QWidget& window, Platform& platform, const char* name, const QString& title, double width,
                    double height);

// Centred on the screen by its size, which here is the size of the inside (the
// frame is not known before the window is shown).
void centreOwnWindow(QWidget& window, Platform& platform, double width, double height);
