#include "slots/slotstrip.h"

#include "platform/logging.h"
#include "platform/platform.h"
#include "settings/conversions.h"
#include "settings/settingsstore.h"
#include "slots/slotcases.h"
#include "widgets/picturebox.h"

#include <QPointer>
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
    // An answer still to come for this position is for what it showed before.
    const quint64 ticket = ++m_lookTickets[size_t(k - 1)];

    // The endings alone choose these pictures; the others need the file.
    switch (DisplayCase(path)) {
    case SlotLook::StockExecutable:
        showPicture(*button, *backing, Image3);
        return;
    case SlotLook::Empty:
        clearPictures(k);
        return;
    default:
        break;
    }

    const QString source = m_settings.iconSource(slotAt(k));
    // Ask for the icon in device pixels, so that it stays sharp on a screen
    // with a device pixel ratio above 1.
    const auto* frame = qobject_cast<const QWidget*>(parent());
    const qreal dpr = frame ? frame->devicePixelRatioF() : button->devicePixelRatioF();
    const int sizePx = qRound(kIconSize * dpr);

    // Grey until the file has been looked at: a position only ever shows the
    // slot now there, never what it showed before.
    clearPictures(k);
    m_platform.look([strip = QPointer<SlotStrip>(this), k, ticket, path, source, sizePx,
                     dpr](FileLooks& files) -> Platform::LookAnswer {
        SlotPicture picture = lookAtSlot(files, path, source, sizePx);
        return [strip, k, ticket, dpr, picture = std::move(picture)]() mutable {
            if (strip && strip->m_lookTickets[size_t(k - 1)] == ticket) {
                strip->showSlotPicture(k, picture, dpr);
                // The benchmarks see from this when a page's pictures are all there.
                qCDebug(lcPlatform, "picture shown at position %d", k);
            }
        };
    });
}

SlotStrip::SlotPicture SlotStrip::lookAtSlot(FileLooks& files, const QString& path, const QString& source, int sizePx)
{
    // Only a path the endings would show as a plain file is looked at: it may be a Linux program.
    // A stored value that is no path names no file there is.
    FileFacts facts;
    if (NeedsFileKind(path) && NamesAFile(path))
        facts = files.fileFacts(path);
    else if (NeedsFileKind(path))
        facts.kind = FileKind::Missing;
    SlotPicture picture{CaseOf(path, facts.kind).look, {}};
    if (picture.look != SlotLook::FileIcon && picture.look != SlotLook::ProgramIcon)
        return picture;

    // The platform gives the icon at exactly that size. A Linux program without
    // an icon source shows its own icon, or the picture of an executable that
    // is not an EXE file when it has none. A source that is no path has no
    // icon, as a missing file has none.
    const QString iconSource = source.isEmpty() ? path : source;
    if (picture.look == SlotLook::ProgramIcon && source.isEmpty()) {
        picture.icon = files.themeIcon(facts.icon, sizePx);
        if (picture.icon.isNull())
            picture.look = SlotLook::StockExecutable;
    } else if (NamesAFile(iconSource)) {
        picture.icon = files.firstIcon(iconSource, sizePx);
    }
    return picture;
}

void SlotStrip::showSlotPicture(int k, SlotPicture& picture, qreal dpr)
{
    PictureBox* button = buttonPicture(k);
    PictureBox* backing = backingPicture(k);
    if (!button || !backing)
        return;
    switch (picture.look) {
    case SlotLook::StockExecutable:
        showPicture(*button, *backing, Image3);
        return;
    case SlotLook::StockFile:
        showPicture(*button, *backing, Image2);
        return;
    case SlotLook::Empty:
    case SlotLook::FileIcon:
    case SlotLook::ProgramIcon:
        break;
    }
    // No icon leaves the position grey.
    clearPictures(k);
    if (picture.icon.isNull())
        return;
    picture.icon.setDevicePixelRatio(dpr);
    button->drawImage(picture.icon, 0, 0);
    backing->drawImage(picture.icon, 0, 0);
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
    if (k >= 1 && k <= kDisplayPositions)
        ++m_lookTickets[size_t(k - 1)];
    clearPictures(k);
}

void SlotStrip::clearPictures(int k)
{
    PictureBox* button = buttonPicture(k);
    PictureBox* backing = backingPicture(k);
    if (!button || !backing)
        return;
    button->clearPicture();
    backing->clearPicture();
}
