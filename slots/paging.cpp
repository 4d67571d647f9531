#include "slots/slotstrip.h"

void SlotStrip::HScroll1_Change() {}
void SlotStrip::jumpTo(int) {}
void SlotStrip::Picture12_Click() {}
void SlotStrip::Picture14_Click() {}
void SlotStrip::Picture15_Click() {}
void SlotStrip::Picture16_Click() {}
