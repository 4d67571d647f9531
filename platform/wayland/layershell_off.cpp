#include "platform/wayland/layershell.h"

// Built without the Wayland feature: the bar is never a layer surface.
namespace layershell {

bool compositorOffers() { return false; }
void choose() { }
std::unique_ptr<QObject> attach(QWidget&) { return nullptr; }
bool active() { return false; }
QString activationToken(const QString&) { return {}; }
void setTopmost(QWidget&, bool) { }

} // namespace layershell
