#pragma once

// The notification code carried by a MouseMove X of the bar window.
int DecodeTrayCode(double x, double twipsPerPixel);

enum class TrayAction { None, Update, ShowBar, Menu };
TrayAction TrayDispatch(int code);
