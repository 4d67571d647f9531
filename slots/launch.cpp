/*
 * Gives the slot mouse handlers and RunEntry empty bodies, changing no state.
 */
#include "slots/slotstrip.h"

void SlotStrip::SlotButton_MouseDown(int, int) {}
void SlotStrip::SlotButton_MouseUp(int) {}
void SlotStrip::RunEntry() {}
