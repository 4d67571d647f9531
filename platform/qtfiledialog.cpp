/*
 * Shows Qt's static open-file dialog and waits there for the answer.
 */
#include "platform/qtplatform.h"

#include <QFileDialog>

std::optional<QString> QtPlatform::pickOpenFile(const QString& filter, const QString& startPath)
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), startPath, filter);
    // Cancelling the dialog gives a null string.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
