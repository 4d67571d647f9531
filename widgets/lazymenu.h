#pragma once

#include "widgets/named.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QString>

// A menu item, named as it is made and owned by parent.
inline QAction* namedAction(QObject* parent, const char16_t* caption, const char* name)
{
    return named(new QAction(QString::fromUtf16(caption), parent), name);
}

// The menu kept in menu, made with its items when first asked for: the items
// exist from the start (their handlers and check marks are in place), the
// menu, which the bar's first frame does not need, only once it is opened.
inline QMenu& menuWhenNeeded(QMenu*& menu, QWidget* parent, const QString& title, const char* name,
                             const QList<QAction*>& items)
{
    if (!menu) {
        menu = named(new QMenu(title, parent), name);
        menu->addActions(items);
    }
    return *menu;
}
