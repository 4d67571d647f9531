/*
 * Takes the slot menu's four commands through createSlotMenu's connections; no body here changes
 * any state.
 */
#include "slots/slotstrip.h"

void SlotStrip::PickProgramFile() {}
void SlotStrip::PickIconFile() {}
void SlotStrip::menu_EDITER_Click() {}
void SlotStrip::menu_change_Click() {}
void SlotStrip::menu_iconback_Click() {}
void SlotStrip::menu_ERASE_Click() {}
void SlotStrip::openSlotMenu(int) {}
