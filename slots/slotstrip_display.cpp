#include "slots/slotstrip.h"

#include "platform/platform.h"
#include "settings/conversions.h"
#include "settings/settingsstore.h"
#include "slots/slotcases.h"
#include "widgets/picturebox.h"

#include <QScrollBar>
#include <QWidget>

namespace {

// Icons are drawn 32 x 32 (logical pixels), the size of a large icon.
constexpr int kIconSize = 32;

void showPicture(PictureBox& button, PictureBox& backing, const QImage& picture)
{
    button.setPicture(picture);
    backing.setPicture(picture);
}

} // namespace

void SlotStrip::ShowSlotIcon() { showSlot(CurrentPosition, CurrentPath); }

void SlotStrip::RefreshSlot() { CurrentPath = refreshSlot(CurrentPosition, CurrentSlot); }

void SlotStrip::showSlot(int k, const QString& path)
{
    PictureBox* button = buttonPicture(k);
    PictureBox* backing = backingPicture(k);
    if (!button || !backing)
        return;
    nameButton(k, path);

    // Only a path the endings would show as a plain file is looked at: it may be a Linux program.
    // A stored value that is no path names no file there is.
    FileFacts facts;
    if (NeedsFileKind(path) && NamesAFile(path))
        facts = m_platform.fileFacts(path);
    else if (NeedsFileKind(path))
        facts.kind = FileKind::Missing;
    const SlotLook look = CaseOf(path, facts.kind).look;
    switch (look) {
    case SlotLook::StockExecutable:
        showPicture(*button, *backing, Image3);
        return;
    case SlotLook::Empty:
        clearPosition(k);
        return;
    case SlotLook::StockFile:
        showPicture(*button, *backing, Image2);
        return;
    case SlotLook::FileIcon:
    case SlotLook::ProgramIcon:
        break;
    }

    const QString source = m_settings.iconSource(slotAt(k));

    // Ask for the icon in device pixels, so that it stays sharp on a screen
    // with a device pixel ratio above 1.
    const auto* frame = qobject_cast<const QWidget*>(parent());
    const qreal dpr = frame ? frame->devicePixelRatioF() : button->devicePixelRatioF();
    const int sizePx = qRound(kIconSize * dpr);
    // The platform gives the icon at exactly that size. A Linux program without
    // an icon source shows its own icon, or the picture of an executable that
    // is not an EXE file when it has none. A source that is no path has no
    // icon, as a missing file has none.
    const QString iconSource = source.isEmpty() ? path : source;
    QImage icon;
    if (look == SlotLook::ProgramIcon && source.isEmpty()) {
        icon = m_platform.themeIcon(facts.icon, sizePx);
        if (icon.isNull()) {
            showPicture(*button, *backing, Image3);
            return;
        }
    } else if (NamesAFile(iconSource)) {
        icon = m_platform.firstIcon(iconSource, sizePx);
    }

    // A position only ever shows the slot now there: no icon leaves it grey
    // rather than with whatever was shown before.
    clearPosition(k);
    if (icon.isNull())
        return;
    icon.setDevicePixelRatio(dpr);
    button->drawImage(icon, 0, 0);
    backing->drawImage(icon, 0, 0);
}

QString SlotStrip::refreshSlot(int k, int n)
{
    const QString path = m_settings.slotFile(n);
    if (!path.isEmpty()) {
        showSlot(k, path);
        return path;
    }
    nameButton(k, QString());
    clearPosition(k);
    return path;
}

void SlotStrip::clearPosition(int k)
{
    PictureBox* button = buttonPicture(k);
    PictureBox* backing = backingPicture(k);
    if (!button || !backing)
        return;
    button->clearPicture();
    backing->clearPicture();
}
