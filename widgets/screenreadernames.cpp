/*
 * Keeps accessible names in a dynamic property on each control until the window's names are given,
 * then sets them directly.
 */
#include "widgets/screenreadernames.h"

#include <QString>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char kWaitingName[] = "kestavorWaitingName";
constexpr char kNamesGiven[] = "kestavorNamesGiven";

} // namespace

void setScreenReaderName(QWidget& control, const QString& name)
{
    if (control.window()->property(kNamesGiven).toBool())
        control.setAccessibleName(name);
    else
        control.setProperty(kWaitingName, name);
}

void giveWaitingNames(QWidget& window)
{
    // The flag is looked up on control.window(), so window must be the top-level one.
    window.setProperty(kNamesGiven, true);
    for (QWidget* control : window.findChildren<QWidget*>()) {
        const QVariant name = control->property(kWaitingName);
        if (!name.isValid())
            continue;
        // An invalid value removes the property, so a repeat call cannot restore an old name.
        control->setProperty(kWaitingName, QVariant());
        control->setAccessibleName(name.toString());
    }
}
