#pragma once

class QDialog;

// Qt closes a dialog on Escape as if it were cancelled. Here Escape does
// nothing: a dialog closes only by its own buttons and its close box, so
// Form2's Cancel still keeps the dialog's place, which Escape would skip.
void keepOpenOnEscape(QDialog& dialog);
