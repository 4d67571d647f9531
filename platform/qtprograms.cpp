// Linux programs in slots: what a file is, theme icons, desktop entries.
// GIO's headers come first: they use names (signals, slots) that Qt's headers
// define as macros.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/iconimage.h"
#include "platform/qtplatform.h"
#include "platform/regularfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A desktop entry is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxEntryBytes = 1 << 20;
// An icon image of any sensible size.
constexpr qint64 kMaxImageBytes = 16 << 20;

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, GObjectDeleter>;

// The desktop entry at path when it is a valid Type=Application entry that is
// not hidden. The file is read here rather than by GIO, so that a named pipe
// is never opened for reading.
AppInfo loadEntry(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxEntryBytes + 1);
    if (!bytes || bytes->size() > kMaxEntryBytes)
        return {};
    std::unique_ptr<GKeyFile, KeyFileDeleter> keys(g_key_file_new());
    if (!g_key_file_load_from_data(keys.get(), bytes->constData(), gsize(bytes->size()), G_KEY_FILE_NONE, nullptr))
        return {};
    // GIO refuses a file without the [Desktop Entry] group, of another Type,
    // or whose TryExec names no program.
    AppInfo info(g_desktop_app_info_new_from_keyfile(keys.get()));
    if (!info || g_desktop_app_info_get_is_hidden(info.get()))
        return {};
    return info;
}

// The icon an entry names: a theme name or an absolute path ("" for none).
QString entryIcon(GDesktopAppInfo* info)
{
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(info));
    if (!icon)
        return {};
    if (G_IS_FILE_ICON(icon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(icon));
        gchar* local = file ? g_file_get_path(file) : nullptr;
        const QString path = local ? QFile::decodeName(local) : QString();
        g_free(local);
        return path;
    }
    if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names && names[0] ? QString::fromUtf8(names[0]) : QString();
    }
    return {};
}

// An image file, exactly sizePx square; scalable pictures are drawn at that size.
QImage loadImageFile(const QString& path, int sizePx)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxImageBytes + 1);
    if (!bytes || bytes->isEmpty() || bytes->size() > kMaxImageBytes)
        return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLatin1().toLower());
    reader.setDecideFormatFromContent(true);
    if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const QSize natural = reader.size();
        if (!natural.isEmpty())
            reader.setScaledSize(natural.scaled(sizePx, sizePx, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return fitIconSize(image.convertToFormat(QImage::Format_ARGB32), sizePx);
}

// Qt looks a name up in the user's theme, the themes it inherits, then hicolor,
// in the folders its desktop integration knows. Without one (no desktop
// session, or a platform plugin that knows none) it would find nothing, so the
// folders the icon theme rules name are added, and hicolor is the theme.
bool findThemes()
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
    for (const QString& path : std::as_const(wanted)) {
        if (!paths.contains(path))
            paths << path;
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    return true;
}

} // namespace

QImage QtPlatform::firstIcon(const QString& path, int sizePx)
{
    const QImage icon = loadFirstIcon(path, sizePx);
    if (!icon.isNull())
        return icon;
    // An icon source may also be a picture in one of the ordinary image formats.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"png" || suffix == u"svg" || suffix == u"xpm")
        return loadImageFile(path, sizePx);
    return {};
}

FileFacts QtPlatform::fileFacts(const QString& path)
{
    FileFacts facts;
    if (path.isEmpty())
        return facts;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            facts.kind = FileKind::Missing;
        return facts;
    }
    if (!S_ISREG(st.st_mode))
        return facts;
    if (path.endsWith(u".desktop")) {
        if (const AppInfo info = loadEntry(path)) {
            facts.kind = FileKind::DesktopEntry;
            facts.icon = entryIcon(info.get());
            return facts;
        }
    }
    if (::access(native.constData(), X_OK) != 0)
        return facts;
    const std::optional<QByteArray> head = readRegularFile(path, 4);
    if (head && (head->startsWith("\x7f" "ELF") || head->startsWith("#!"))) {
        facts.kind = FileKind::NativeProgram;
        facts.icon = QFileInfo(path).fileName();
    }
    return facts;
}

QImage QtPlatform::themeIcon(const QString& nameOrPath, int sizePx)
{
    if (nameOrPath.isEmpty() || sizePx <= 0)
        return {};
    if (QDir::isAbsolutePath(nameOrPath))
        return loadImageFile(nameOrPath, sizePx);
    static const bool themesKnown = findThemes();
    Q_UNUSED(themesKnown);
    const QIcon icon = QIcon::fromTheme(nameOrPath);
    if (!icon.isNull()) {
        const QPixmap pixmap = icon.pixmap(QSize(sizePx, sizePx), 1.0);
        if (!pixmap.isNull())
            return fitIconSize(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), sizePx);
    }
    if (nameOrPath.contains(QLatin1Char('/')))
        return {};
    for (const char* suffix : {".png", ".svg", ".xpm"}) {
        const QImage image = loadImageFile(QStringLiteral("/usr/share/pixmaps/") + nameOrPath + QLatin1String(suffix), sizePx);
        if (!image.isNull())
            return image;
    }
    return {};
}

bool QtPlatform::startDesktopEntry(const QString& path)
{
    const AppInfo info = loadEntry(path);
    if (!info)
        return false;
    // GIO expands Exec itself and spawns the program without a shell, in the
    // entry's Path, in a terminal for Terminal=true, or activates it over D-Bus.
    std::unique_ptr<GAppLaunchContext, GObjectDeleter> context(g_app_launch_context_new());
    GError* error = nullptr;
    const bool started = g_app_info_launch(G_APP_INFO(info.get()), nullptr, context.get(), &error);
    if (error)
        g_error_free(error);
    return started;
}
