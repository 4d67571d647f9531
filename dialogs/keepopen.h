#pragma once

class QDialog;

// Escape closes a dialog as its cancel button would. These dialogs have no
// cancel button, so in them Escape does nothing.
void keepOpenOnEscape(QDialog& dialog);
