#include "platform/qtplatform.h"

// The file calls of the platform itself run where they are called; the
// windows make them through look(), on the workers.
QImage QtPlatform::firstIcon(const QString& path, int sizePx) { return m_files->firstIcon(path, sizePx); }
FileFacts QtPlatform::fileFacts(const QString& path) { return m_files->fileFacts(path); }
QImage QtPlatform::themeIcon(const QString& nameOrPath, int sizePx)
{
    m_files->learnThemePlaces();
    return m_files->themeIcon(nameOrPath, sizePx);
}

bool QtPlatform::startDetached(const QString& path, const FileFacts* facts)
{
    return m_files->startDetached(path, facts);
}

bool QtPlatform::startDesktopEntry(const QString& path, const FileFacts* facts, const QString& startupId)
{
    return m_files->startDesktopEntry(path, facts, startupId);
}

void QtPlatform::look(Look look)
{
    m_workers->post([files = m_files, look = std::move(look)] { return look(*files); });
}

void QtPlatform::firstFrameShown()
{
    // Learnt here, on this thread, and handed to the workers as they start.
    m_files->learnThemePlaces();
    m_workers->open();
}
