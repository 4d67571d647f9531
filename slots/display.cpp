#include "slots/slotstrip.h"

void SlotStrip::ShowSlotIcon() {}
void SlotStrip::RefreshSlot() {}
