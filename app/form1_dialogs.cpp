#include "app/form1.h"

void Form1::menu_SWITCH_Click() {}
void Form1::menu_help1_Click() {}
void Form1::menu_Ver_Click() {}
void Form1::menu_help_Click() {}
