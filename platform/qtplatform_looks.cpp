#include "platform/qtplatform.h"

QtFileLooks& QtPlatform::files()
{
    m_files->learnThemePlaces();
    return *m_files;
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
