#include "slots/slotstrip.h"

#include "platform/picturebox.h"
#include "platform/platform.h"
#include "slots/keys.h"
#include "slots/rules.h"
#include "slots/settingsstore.h"

#include <QScrollBar>
#include <QWidget>

namespace {

// Icons are drawn 32 x 32 (logical pixels), the size the design draws them at.
constexpr int kIconSize = 32;

void showPicture(PictureBox& button, PictureBox& backing, const QImage& picture)
{
    button.setPicture(picture);
    backing.setPicture(picture);
}

} // namespace

void SlotStrip::ShowSlotIcon()
{
    PictureBox* button = buttonPicture(CurrentPosition);
    PictureBox* backing = backingPicture(CurrentPosition);
    if (!button || !backing)
        return;

    switch (DisplayCase(CurrentPath)) {
    case SlotLook::StockExecutable:
        showPicture(*button, *backing, Image3);
        return;
    case SlotLook::Empty:
        clearPosition();
        return;
    case SlotLook::StockFile:
        showPicture(*button, *backing, Image2);
        return;
    case SlotLook::FileIcon:
        break;
    }

    const QString source = m_store.FetchSetting(kAppName, kSection, IconKey(slotAt(CurrentPosition)));
    const QString iconSource = source.isEmpty() ? CurrentPath : source;

    // Ask for the icon in device pixels, so that it stays sharp on a screen
    // with a device pixel ratio above 1.
    const auto* frame = qobject_cast<const QWidget*>(parent());
    const qreal dpr = frame ? frame->devicePixelRatioF() : button->devicePixelRatioF();
    const int sizePx = qRound(kIconSize * dpr);
    // The platform gives the icon at exactly that size.
    QImage icon = m_platform.firstIcon(iconSource, sizePx);

    // A position only ever shows the slot now there: no icon leaves it grey
    // rather than with whatever was shown before.
    clearPosition();
    if (icon.isNull())
        return;
    icon.setDevicePixelRatio(dpr);
    button->drawImage(icon, 0, 0);
    backing->drawImage(icon, 0, 0);
}

void SlotStrip::RefreshSlot()
{
    CurrentPath = m_store.FetchSetting(kAppNameUpper, kSection, SlotKey(CurrentSlot));
    if (!CurrentPath.isEmpty()) {
        ShowSlotIcon();
        return;
    }
    clearPosition();
}

void SlotStrip::clearPosition()
{
    PictureBox* button = buttonPicture(CurrentPosition);
    PictureBox* backing = backingPicture(CurrentPosition);
    if (!button || !backing)
        return;
    button->clearPicture();
    backing->clearPicture();
}
