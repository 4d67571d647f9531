#include "platform/qtdialogs.h"
#include "platform/qtplatform.h"
#include "platform/x11/x11.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

QString qtNameFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << pattern.trimmed();
        entries << parts.at(i) + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return entries.join(QLatin1String(";;"));
}

std::unique_ptr<QFileDialog> newOpenFileDialog(const QString& filter, const QString& startPath, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Qt's own dialog, the same on every desktop: its patterns are the ones
    // given here, while native dialogs differ in how they read them.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The list shows the description alone; the patterns stay behind it.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    // Qt's dialog matches patterns without regard to case, so *.exe lists TOOL.EXE too, as on Windows.
    if (const QString nameFilter = qtNameFilter(filter); !nameFilter.isEmpty())
        dialog->setNameFilter(nameFilter);
    if (!startPath.isEmpty()) {
        const QFileInfo start(startPath);
        dialog->setDirectory(start.absolutePath());
        dialog->selectFile(start.fileName());
    }
    return dialog;
}

std::optional<QString> QtPlatform::pickOpenFile(const QString& filter, const QString& startPath)
{
    // Owned by its parent as well: the guard notices when the parent takes it along.
    QPointer<QFileDialog> dialog = newOpenFileDialog(filter, startPath, QApplication::activeWindow()).release();
    prepareModal(*dialog);
    const x11::PressWhileModal reach(bringModalBack);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    if (!accepted || files.size() != 1 || files.front().isEmpty())
        return std::nullopt;
    return files.front();
}
