#pragma once

#include <QMenu>
#include <QPixmap>

// A menu as it opens, without opening it.
inline QPixmap menuPicture(QMenu& menu)
{
    menu.ensurePolished();
    menu.adjustSize();
    return menu.grab();
}
