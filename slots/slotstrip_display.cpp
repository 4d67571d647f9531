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
#include <utility>

namespace {

// Icons are drawn 32 x 32 (logical pixels), the size of a large icon.
constexpr int kIconSize = 32;

void showPicture(PictureBox& button, PictureBox& backing, const QImage& picture)
{
    button.setPicture(picture);
    backing.setPicture(picture);
}

} // namespace

void SlotStrip::ShowSlotIcon(int k, const QString& path)
{
    PictureBox* button = buttonPicture(k);
    PictureBox* backing = backingPicture(k);
    if (!button || !backing)
        return;
    nameButton(k, path);
    // An answer still to come for this position is for what it showed before.
    const quint64 ticket = ++(*m_lookTickets)[size_t(k - 1)];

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
    const IconRequest request{k, ticket, frame ? frame->devicePixelRatioF() : button->devicePixelRatioF()};

    // Grey until the file has been looked at: a position only ever shows the
    // slot now there, never what it showed before.
    clearPictures(k);
    // Only a path the endings would show as a plain file is looked at: it may
    // be a Linux program. A stored value that is no path names no file there is.
    if (!NeedsFileKind(path)) {
        showFromFacts(request, path, source, FileFacts{});
        return;
    }
    if (!NamesAFile(path)) {
        showFromFacts(request, path, source, FileFacts{FileKind::Missing});
        return;
    }
    // What the file is, and its picture in the same look where that lies on
    // the file's own mount; else in a look of its own, in the lane of its mount.
    const int sizePx = qRound(kIconSize * request.dpr);
    Platform::Look look;
    look.path = path;
    look.stale = staleLook(request);
    look.work = [strip = QPointer<SlotStrip>(this), request, path, source,
                 sizePx](FileLooks& files) -> Platform::LookAnswer {
        const FileFacts facts = files.fileFacts(path);
        const IconPlan plan = planIcon(path, source, facts);
        if (plan.needsLook && !files.oneMount(path, plan.file)) {
            return [strip, request, path, source, facts] {
                if (strip && strip->lookCurrent(request))
                    strip->showFromFacts(request, path, source, facts);
            };
        }
        SlotPicture picture = plan.needsLook ? lookAtIcon(files, plan, sizePx) : SlotPicture{plan.look, {}};
        return [strip, request, picture = std::move(picture)]() mutable {
            if (strip && strip->lookCurrent(request))
                strip->showLookedPicture(request, picture);
        };
    };
    lookAt(std::move(look));
}

SlotStrip::IconPlan SlotStrip::planIcon(const QString& path, const QString& source, const FileFacts& facts)
{
    const SlotLook look = CaseOf(path, facts.kind).look;
    if (look != SlotLook::FileIcon && look != SlotLook::ProgramIcon)
        return {look, {}, false, false};
    // A Linux program without an icon source shows its own icon, or the
    // picture of an executable that is not an EXE file when it has none. A
    // source that is no path has no icon, as a missing file has none.
    const bool themed = look == SlotLook::ProgramIcon && source.isEmpty();
    const QString file = themed ? facts.icon : source.isEmpty() ? path : source;
    if (!themed && !NamesAFile(file))
        return {look, {}, false, false};
    return {look, file, themed, true};
}

SlotStrip::SlotPicture SlotStrip::lookAtIcon(FileLooks& files, const IconPlan& plan, int sizePx)
{
    // The platform gives the icon at exactly that size.
    SlotPicture picture{plan.look,
                        plan.themed ? files.themeIcon(plan.file, sizePx) : files.firstIcon(plan.file, sizePx)};
    if (plan.themed && picture.icon.isNull())
        picture.look = SlotLook::StockExecutable;
    return picture;
}

void SlotStrip::showFromFacts(const IconRequest& request, const QString& path, const QString& source,
                              const FileFacts& facts)
{
    const IconPlan plan = planIcon(path, source, facts);
    if (!plan.needsLook) {
        SlotPicture picture{plan.look, {}};
        showLookedPicture(request, picture);
        return;
    }
    Platform::Look icon;
    icon.path = plan.file;
    icon.stale = staleLook(request);
    icon.work = [strip = QPointer<SlotStrip>(this), request, plan,
                 sizePx = qRound(kIconSize * request.dpr)](FileLooks& files) -> Platform::LookAnswer {
        return [strip, request, picture = lookAtIcon(files, plan, sizePx)]() mutable {
            if (strip && strip->lookCurrent(request))
                strip->showLookedPicture(request, picture);
        };
    };
    lookAt(std::move(icon));
}

void SlotStrip::lookAt(Platform::Look look)
{
    if (m_pageLooks > 0)
        m_pageLookQueue.push_back(std::move(look));
    else
        m_platform.look(std::move(look));
}

SlotStrip::PageLooks::PageLooks(SlotStrip& strip)
    : m_strip(strip)
{
    ++m_strip.m_pageLooks;
}

SlotStrip::PageLooks::~PageLooks()
{
    if (--m_strip.m_pageLooks > 0 || m_strip.m_pageLookQueue.empty())
        return;
    m_strip.m_platform.looks(std::exchange(m_strip.m_pageLookQueue, {}));
}

bool SlotStrip::lookCurrent(const IconRequest& request) const
{
    return (*m_lookTickets)[size_t(request.k - 1)].load() == request.ticket;
}

std::function<bool()> SlotStrip::staleLook(const IconRequest& request) const
{
    return [tickets = m_lookTickets, request] { return (*tickets)[size_t(request.k - 1)].load() != request.ticket; };
}

void SlotStrip::showLookedPicture(const IconRequest& request, SlotPicture& picture)
{
    showSlotPicture(request.k, picture, request.dpr);
    // The benchmarks see from this when a page's pictures are all there.
    qCDebug(lcSlots, "picture shown at position %d", request.k);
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

// An empty slot shows as ShowSlotIcon shows "": no name, no pictures, and no
// answer still to come.
void SlotStrip::RefreshSlot(int k, int n) { ShowSlotIcon(k, m_settings.slotFile(n)); }

void SlotStrip::clearPosition(int k)
{
    if (k >= 1 && k <= kDisplayPositions)
        ++(*m_lookTickets)[size_t(k - 1)];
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
