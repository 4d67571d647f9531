#include "platform/qtplatform.h"

#include "platform/files/filefacts.h"
#include "platform/wayland/layershell.h"
#include "platform/x11/startupnotify.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QTimer>

QtFileLooks& QtPlatform::files()
{
    learnThemePlaces();
    return *m_files;
}

LookWorkers::Limits QtPlatform::workerLimits()
{
    LookWorkers::Limits limits;
    limits.stuckMs = kLookLimitMs;
    return limits;
}

LookWorkers::Job QtPlatform::jobOf(Look look)
{
    LookWorkers::Job job;
    job.press = look.kind == Look::Kind::Press;
    job.path = std::move(look.path);
    job.work = [files = m_files, work = std::move(look.work)] { return work(*files); };
    job.stale = std::move(look.stale);
    job.failed = std::move(look.failed);
    job.after = [files = m_files] { files->afterLook(); };
    return job;
}

void QtPlatform::look(Look look) { m_workers->post(jobOf(std::move(look))); }

void QtPlatform::looks(std::vector<Look> looks)
{
    std::vector<LookWorkers::Job> jobs;
    jobs.reserve(looks.size());
    for (Look& one : looks)
        jobs.push_back(jobOf(std::move(one)));
    m_workers->post(std::move(jobs));
}

void QtPlatform::firstFrameShown()
{
    // Learnt here, on this thread, and handed to the workers as they start.
    learnThemePlaces();
    m_workers->open();
}

// Qt looks a name up in the user's theme, the themes it inherits, then hicolor,
// in the folders its desktop integration knows. Without one (no desktop
// session, or a platform plugin that knows none) it would find nothing, so the
// folders the icon theme rules name are added, and hicolor is the theme. The
// toolkit's own theme name is left as it is, so that it follows the desktop's.
IconThemePlaces QtPlatform::themePlacesNow()
{
    QStringList paths = QIcon::themeSearchPaths();
    QStringList wanted{QDir::homePath() + QStringLiteral("/.icons")};
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    wanted << (dataHome.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : dataHome)
            + QStringLiteral("/icons");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        wanted << dir + QStringLiteral("/icons");
    bool added = false;
    for (const QString& path : std::as_const(wanted)) {
        if (!paths.contains(path)) {
            paths << path;
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    return {paths, theme.isEmpty() ? QStringLiteral("hicolor") : theme, QIcon::fallbackThemeName(),
            QIcon::fallbackSearchPaths()};
}

namespace {

// Sees the toolkit tell its windows that the theme changed; each window hears
// it, the change is handled once.
class ThemeWatcher final : public QObject {
public:
    explicit ThemeWatcher(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ThemeChange && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                m_changed();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
    bool m_pending = false;
};

} // namespace

void QtPlatform::learnThemePlaces()
{
    if (m_themePlacesKnown)
        return;
    m_themePlacesKnown = true;
    m_files->setMountCheck(m_workers->laneCheck());
    handThemePlaces();
    if (qApp) {
        m_themeWatcher = std::make_unique<ThemeWatcher>([this] { themeChanged(); });
        qApp->installEventFilter(m_themeWatcher.get());
    }
}

// Looks running now may still use the old settings; every look after this
// one uses the new ones, and looks at the themes' folders again.
void QtPlatform::themeChanged()
{
    handThemePlaces();
    if (m_themeChange)
        m_themeChange();
}

void QtPlatform::handThemePlaces()
{
    IconThemePlaces places = themePlacesNow();
    m_workers->setNameFolders(QtFileLooks::nameFolders(places));
    m_files->setThemePlaces(std::move(places));
}

void QtPlatform::setThemeChangeCallback(std::function<void()> callback) { m_themeChange = std::move(callback); }

QString QtPlatform::beginStartup(const QString& path, const FileFacts& facts)
{
    // Only an entry that says so ends the feedback itself: for any other the
    // busy pointer would stay until the time limit, which is worse than none.
    if (facts.kind != FileKind::DesktopEntry || !facts.startupNotify || facts.entry.isEmpty())
        return {};
    QString idName = QFileInfo(path).fileName();
    idName.chop(qsizetype(qstrlen(".desktop")));
    // On Wayland the compositor's activation token, asked for here, before the
    // start goes to a worker; it ends by itself once the program has used it.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return layershell::activationToken(idName);
    const std::optional<EntryNames> names = entryNames(facts.entry);
    if (!names)
        return {};
    x11::StartupLaunch launch;
    launch.name = names->name;
    launch.idName = idName;
    launch.bin = names->bin;
    launch.icon = facts.icon;
    launch.applicationId = QFileInfo(path).absoluteFilePath();
    launch.wmClass = names->wmClass;
    return x11::beginStartup(launch);
}

void QtPlatform::endStartup(const QString& id)
{
    // An activation token that no program used needs no ending.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        x11::endStartup(id);
}
