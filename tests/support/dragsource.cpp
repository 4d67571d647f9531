// A drag source for the end-to-end drop test: a small window that starts a
// drag of the files named on its command line as soon as a button is pressed
// on it, and prints how the drop ended ("drop copy", "drop link", "drop move"
// or "drop none"). With --never-answer first, the drag offers a list of URLs
// but the source hangs at the first request for the data, as a stuck program
// does; it then has to be killed.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

class NeverAnswered final : public QMimeData {
public:
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        std::printf("asked for the data (%s)\n", qPrintable(format));
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
};

class DragSource final : public QWidget {
public:
    DragSource(QList<QUrl> urls, bool answers)
        : m_urls(std::move(urls))
        , m_answers(answers)
    {
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        QMimeData* mime = m_answers ? new QMimeData : new NeverAnswered;
        if (m_answers)
            mime->setUrls(m_urls);
        // On the heap, and left to Qt: the target asks for the data after
        // exec has returned, and Qt deletes the drag once the drop is over.
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        const char* name = action == Qt::CopyAction ? "copy"
            : action == Qt::MoveAction              ? "move"
            : action == Qt::LinkAction              ? "link"
                                                    : "none";
        std::printf("drop %s\n", name);
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
    bool m_answers;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool answers = !(argc > 1 && std::strcmp(argv[1], "--never-answer") == 0);
    QList<QUrl> urls;
    for (int i = answers ? 1 : 2; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    DragSource source(urls, answers);
    source.setWindowTitle(QStringLiteral("kestavor drag source"));
    source.setGeometry(300, 300, 100, 100);
    source.show();
    return app.exec();
}
