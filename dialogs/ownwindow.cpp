/*
 * Prepares a window and centres it from sizes in twips, using the horizontal twips per pixel for
 * heights as well.
 */
#include "dialogs/ownwindow.h"

#include "dialogs/designfont.h"
#include "platform/platform.h"
#include "widgets/placing.h"

#include <QWidget>

void setUpOwnWindow(QWidget& window, Platform& platform, const char* name, const QString& title, double width,
                    double height)
{
    window.setObjectName(QString::fromLatin1(name));
    // Closing deletes the window, so it must be created with new, and pointers kept to it dangle
    // afterwards.
    window.setAttribute(Qt::WA_DeleteOnClose);
    window.setWindowTitle(title);
    window.setFont(designFont(9));
    window.setFixedSize(twips::toPixels(width, height, platform.twipsPerPixelX()));
}

void centreOwnWindow(QWidget& window, Platform& platform, double width, double height)
{
    placing::centre(window, width, height, platform.screenSizeTwips(), platform.twipsPerPixelX());
}
