#include "slots/slotstrip.h"

#include "slots/dropfile.h"
#include "widgets/picturebox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>

#include <algorithm>

namespace {

// Whether the drag offers a list of URLs, from the formats it names alone:
// asking a source for its data takes a round trip to it, and one that does not
// answer would hold the bar at every move of the pointer.
bool offersUrls(const QDropEvent& event)
{
    const QMimeData* data = event.mimeData();
    return data && data->hasUrls();
}

// Read once, at the drop; the toolkit gives up on a source that does not
// answer after its own time limit (5 s under X11).
QString droppedFile(const QDropEvent& event)
{
    return offersUrls(event) ? DroppedFile(event.mimeData()->urls(), QSysInfo::machineHostName()) : QString();
}

// The file stays where it is: the drop takes a link or a copy of the name,
// never a move, which would have a file manager delete the source.
bool takeWithoutMove(QDropEvent& event)
{
    if (event.possibleActions() & Qt::LinkAction)
        event.setDropAction(Qt::LinkAction);
    else if (event.possibleActions() & Qt::CopyAction)
        event.setDropAction(Qt::CopyAction);
    else
        return false;
    event.accept();
    return true;
}

} // namespace

bool SlotStrip::buttonDrag(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    const auto button = std::find(m_buttons.begin(), m_buttons.end(), watched);
    if (button == m_buttons.end())
        return false;

    auto& drop = static_cast<QDropEvent&>(*event);
    if (!offersUrls(drop)) {
        drop.ignore();
        return true;
    }
    if (type != QEvent::Drop) {
        if (!takeWithoutMove(drop))
            drop.ignore();
        return true;
    }
    const QString path = droppedFile(drop);
    if (path.isEmpty() || !takeWithoutMove(drop)) {
        drop.ignore();
        return true;
    }
    SlotButton_Drop(int(button - m_buttons.begin()) + 1, path);
    return true;
}

void SlotStrip::SlotButton_Drop(int k, const QString& path)
{
    if (!buttonPicture(k) || path.isEmpty())
        return;
    registerProgram(k, path);
}
