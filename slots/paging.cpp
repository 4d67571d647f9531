#include "slots/slotstrip.h"

#include "platform/platform.h"
#include "slots/rules.h"

#include <QScrollBar>

// Comes once for every new offset: an arrow, the trough, the released thumb,
// a jump, or a maximum lowered below the offset.
void SlotStrip::HScroll1_Change()
{
    for (int k = 1; k <= kDisplayPositions; ++k) {
        CurrentPosition = k;
        CurrentSlot = HScroll1->value() + k;
        RefreshSlot();
    }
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
