#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

// Watches a named pipe and lets go of anyone who waits in open() to read it,
// by opening the writing end for a moment, so that a test which opens the pipe
// fails instead of hanging; readerWaited() says whether that was needed.
class PipeWatch final {
public:
    explicit PipeWatch(const QString& path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] { run(); })
    {
    }
    ~PipeWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;
    bool readerWaited() const { return m_waited; }

private:
    void run()
    {
        while (!m_stop) {
            // Without a reader a non-blocking open for writing fails at once.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_waited = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const QByteArray m_path;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_waited = false;
    std::thread m_thread;
};
