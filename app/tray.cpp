/*
 * Gives Form1's tray icon and tray menu methods empty bodies.
 */
#include "app/form1.h"

void Form1::AddTrayIcon() {}
void Form1::UpdateTrayIcon() {}
void Form1::RemoveTrayIcon() {}
void Form1::Form_MouseMove(int, int, float, float) {}
void Form1::menu_reload_Click() {}
void Form1::menu_ENDT_Click() {}
