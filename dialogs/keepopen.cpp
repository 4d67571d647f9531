#include "dialogs/keepopen.h"

#include <QDialog>
#include <QKeyEvent>

namespace {

// Sees a key press the focused control leaves to the dialog before the dialog does.
class EscapeEater final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void keepOpenOnEscape(QDialog& dialog) { dialog.installEventFilter(new EscapeEater(&dialog)); }
