#include "slots/slotstrip.h"

#include "platform/platform.h"
#include "settings/settingsstore.h"
#include "slots/paging.h"
#include "widgets/picturebox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace {

// -1 for Left or Up, +1 for Right or Down, 0 for any other key.
int arrowStep(const QKeyEvent& event)
{
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return 0;
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return -1;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// Comes once for every new offset: an arrow, the trough, the released thumb,
// a jump, or a maximum lowered below the offset.
void SlotStrip::HScroll1_Change()
{
    // The page's ten keys are read as one, and its files looked at together.
    SettingsStore::ReadGroup page(m_store);
    showPage();
    // The store tells a failed read when the group ends, in a modal box that
    // takes the mouse button's release from the scroll bar: its auto-repeat,
    // begun by a press in the trough or on an arrow, would page on inside the
    // box to the last page, one failed read after another. It gets its
    // release now (nothing when it was not pressed).
    if (page.failed()) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(HScroll1, &release);
    }
}

void SlotStrip::showPage()
{
    PageLooks looks(*this);
    for (int k = 1; k <= kDisplayPositions; ++k)
        RefreshSlot(k, HScroll1->value() + k);
}

void SlotStrip::jumpTo(int target)
{
    if (const std::optional<int> offset = JumpOffset(target, HScroll1->maximum())) {
        // The redraw follows from the Change event; the offset it already has redraws nothing.
        HScroll1->setValue(*offset);
        return;
    }
    m_platform.beep();
    m_platform.messageBox(QStringLiteral("ありません"));
}

void SlotStrip::Picture12_Click() { jumpTo(1); }
void SlotStrip::Picture14_Click() { jumpTo(10); }
void SlotStrip::Picture15_Click() { jumpTo(20); }
void SlotStrip::Picture16_Click() { jumpTo(30); }

bool SlotStrip::buttonArrowKey(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto it = std::find(m_buttons.begin(), m_buttons.end(), watched);
    const int step = arrowStep(*static_cast<QKeyEvent*>(event));
    if (it == m_buttons.end() || step == 0)
        return false;
    moveSlotFocus(int(it - m_buttons.begin()) + 1, step);
    return true;
}

void SlotStrip::moveSlotFocus(int k, int step)
{
    const SlotFocus to = StepSlotFocus(k, HScroll1->value(), HScroll1->maximum(), step);
    // The redraw, and the new names, follow from the Change event.
    HScroll1->setValue(to.offset);
    if (PictureBox* button = buttonPicture(to.position))
        button->setFocus(Qt::TabFocusReason);
}
