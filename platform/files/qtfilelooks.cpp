// Linux programs in slots: what a file is, theme icons, desktop entries.
// GIO's headers come first: they use names (signals, slots) that Qt's headers
// define as macros.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <dlfcn.h>

#include "platform/files/barenvironment.h"
#include "platform/files/filefacts.h"
#include "platform/files/iconimage.h"
#include "platform/files/icontheme.h"
#include "platform/files/qtfilelooks.h"
#include "platform/files/reaper.h"
#include "platform/files/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A desktop entry is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxEntryBytes = 1 << 20;
// An icon image of any sensible size.
constexpr qint64 kMaxImageBytes = 16 << 20;

// GIO, loaded when a desktop entry is first looked at rather than linked:
// linking it loads seven more libraries at every start of the bar, a few
// milliseconds that a bar without desktop entries would pay for nothing.
#define KESTAVOR_GIO_FUNCTIONS(F)                                                                                      \
    F(g_key_file_new)                                                                                                  \
    F(g_key_file_free)                                                                                                 \
    F(g_key_file_load_from_data)                                                                                       \
    F(g_key_file_has_group)                                                                                            \
    F(g_key_file_has_key)                                                                                              \
    F(g_key_file_get_string)                                                                                           \
    F(g_key_file_get_boolean)                                                                                          \
    F(g_key_file_set_string)                                                                                           \
    F(g_desktop_app_info_new_from_keyfile)                                                                             \
    F(g_desktop_app_info_get_is_hidden)                                                                                \
    F(g_shell_parse_argv)                                                                                              \
    F(g_strfreev)                                                                                                      \
    F(g_desktop_app_info_launch_uris_as_manager)                                                                       \
    F(g_bus_get_sync)                                                                                                  \
    F(g_dbus_connection_set_exit_on_close)                                                                             \
    F(g_app_launch_context_new)                                                                                        \
    F(g_app_launch_context_setenv)                                                                                     \
    F(g_app_launch_context_unsetenv)                                                                                   \
    F(g_key_file_get_locale_string)                                                                                    \
    F(g_file_new_for_path)                                                                                             \
    F(g_file_get_path)                                                                                                 \
    F(g_object_unref)                                                                                                  \
    F(g_error_free)                                                                                                    \
    F(g_free)

struct Gio {
#define KESTAVOR_GIO_MEMBER(name) decltype(&::name) name = nullptr;
    KESTAVOR_GIO_FUNCTIONS(KESTAVOR_GIO_MEMBER)
#undef KESTAVOR_GIO_MEMBER
};

std::optional<Gio> loadGio()
{
    void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    Gio gio;
    bool complete = true;
#define KESTAVOR_GIO_LOAD(name)                                                                                        \
    gio.name = reinterpret_cast<decltype(gio.name)>(::dlsym(library, #name));                                          \
    complete = complete && gio.name;
    KESTAVOR_GIO_FUNCTIONS(KESTAVOR_GIO_LOAD)
#undef KESTAVOR_GIO_LOAD
    // The library stays loaded: GIO keeps types and threads of its own.
    if (!complete)
        return std::nullopt;
    return gio;
}

// GIO, or null where it cannot be loaded: then no file is a desktop entry.
const Gio* gio()
{
    static const std::optional<Gio> loaded = loadGio();
    return loaded ? &*loaded : nullptr;
}

struct GObjectDeleter {
    void operator()(gpointer object) const { gio()->g_object_unref(object); }
};
struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { gio()->g_key_file_free(file); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, GObjectDeleter>;

using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// The keys of a desktop entry's bytes; null when GIO is missing or the bytes
// are no key file. The file is read by lookAtFile rather than by GIO, so that
// a named pipe is never opened for reading.
KeyFile entryKeys(const QByteArray& bytes)
{
    const Gio* g = gio();
    if (!g)
        return {};
    KeyFile keys(g->g_key_file_new());
    if (!g->g_key_file_load_from_data(keys.get(), bytes.constData(), gsize(bytes.size()), G_KEY_FILE_NONE, nullptr))
        return {};
    return keys;
}

// The entry GIO makes of the keys when they are a valid Type=Application
// entry that is not hidden. GIO refuses an entry without the [Desktop Entry]
// group, of another Type, or whose program (TryExec, Exec) is not found.
AppInfo loadEntry(GKeyFile* keys)
{
    AppInfo info(gio()->g_desktop_app_info_new_from_keyfile(keys));
    if (!info || gio()->g_desktop_app_info_get_is_hidden(info.get()))
        return {};
    return info;
}

QString stringKey(GKeyFile* keys, const char* key)
{
    gchar* value = gio()->g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    const QString text = value ? QString::fromUtf8(value) : QString();
    gio()->g_free(value);
    return text;
}

// An application's entry by its keys alone: the keys an application's entry
// must have, whether or not GIO finds its program. One whose program is
// missing is shown as the entry it is, and its start fails as a start of a
// missing program does.
bool isApplicationEntry(GKeyFile* keys)
{
    const Gio* g = gio();
    return g->g_key_file_has_group(keys, G_KEY_FILE_DESKTOP_GROUP)
        && stringKey(keys, G_KEY_FILE_DESKTOP_KEY_TYPE) == u"Application"
        && g->g_key_file_has_key(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr)
        && !g->g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
}

// False when the program Exec names is a relative name with a folder in it,
// which would be looked for below the bar's own working folder. The line is
// split as GIO splits it, quotes and all.
bool programNameIsPlain(GKeyFile* keys)
{
    const Gio* g = gio();
    const QByteArray exec = stringKey(keys, G_KEY_FILE_DESKTOP_KEY_EXEC).toUtf8();
    gchar** argv = nullptr;
    if (!g->g_shell_parse_argv(exec.constData(), nullptr, &argv, nullptr))
        return false;
    const char* program = argv && argv[0] ? argv[0] : "";
    const bool plain = program[0] == '/' || !std::strchr(program, '/');
    g->g_strfreev(argv);
    return plain;
}

// The Icon key as GIO's desktop entries read it: in the user's language; an
// absolute path as GIO writes it (its "." and ".." and doubled slashes gone),
// or a theme name without the ending ".png", ".xpm" or ".svg" that some
// entries give it by mistake. "" for none.
QString iconKey(GKeyFile* keys)
{
    const Gio* g = gio();
    gchar* value = g->g_key_file_get_locale_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr,
                                                   nullptr);
    if (!value)
        return {};
    QString icon;
    if (value[0] == '/') {
        GFile* file = g->g_file_new_for_path(value);
        gchar* path = g->g_file_get_path(file);
        icon = path ? QFile::decodeName(path) : QString();
        g->g_free(path);
        g->g_object_unref(file);
    } else {
        if (char* dot = std::strrchr(value, '.');
            dot && (!std::strcmp(dot, ".png") || !std::strcmp(dot, ".xpm") || !std::strcmp(dot, ".svg")))
            *dot = '\0';
        icon = QString::fromUtf8(value);
    }
    g->g_free(value);
    return icon;
}

bool startupNotifyKey(GKeyFile* keys)
{
    return gio()->g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_STARTUP_NOTIFY,
                                         nullptr);
}

// The file name of the program Exec starts; "" when the line cannot be split.
QString programName(GKeyFile* keys)
{
    const Gio* g = gio();
    const QByteArray exec = stringKey(keys, G_KEY_FILE_DESKTOP_KEY_EXEC).toUtf8();
    gchar** argv = nullptr;
    if (!g->g_shell_parse_argv(exec.constData(), nullptr, &argv, nullptr))
        return {};
    const QString program = argv && argv[0] ? QFileInfo(QFile::decodeName(argv[0])).fileName() : QString();
    g->g_strfreev(argv);
    return program;
}

// Loose pictures outside the themes, as the desktop keeps them.
const QString kPixmaps = QStringLiteral("/usr/share/pixmaps");

// An image file, exactly sizePx square; scalable pictures are drawn at that size.
QImage loadImageFile(const QString& path, int sizePx, PictureFit fit = PictureFit::Scaled)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxImageBytes + 1);
    if (!bytes || bytes->isEmpty() || bytes->size() > kMaxImageBytes)
        return {};
    return decodePicture(*bytes, QFileInfo(path).suffix().toLatin1(), sizePx, fit, path);
}

} // namespace

void QtFileLooks::setThemePlaces(IconThemePlaces places)
{
    {
        const std::lock_guard lock(m_placesMutex);
        m_places = std::move(places);
    }
    m_themes.lookAgain();
}

QStringList QtFileLooks::nameFolders(const IconThemePlaces& places)
{
    return places.searchPaths + places.loosePaths + QStringList{kPixmaps};
}

void QtFileLooks::setMountCheck(std::function<bool(const QString&, const QString&)> check)
{
    m_mountCheck = std::move(check);
}

bool QtFileLooks::oneMount(const QString& a, const QString& b) { return m_mountCheck && m_mountCheck(a, b); }

IconThemePlaces QtFileLooks::themePlaces()
{
    const std::lock_guard lock(m_placesMutex);
    return m_places;
}

QImage QtFileLooks::firstIcon(const QString& path, int sizePx)
{
    // A NUL would end the name handed to the system early: another file.
    if (path.contains(QChar(u'\0')))
        return {};
    return m_kept.picture(path, sizePx, 0, [&]() -> QImage {
        const QImage icon = loadFirstIcon(path, sizePx);
        if (!icon.isNull())
            return icon;
        // An icon source may also be a picture in one of the ordinary image formats.
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == u"png" || suffix == u"svg" || suffix == u"xpm")
            return loadImageFile(path, sizePx);
        return {};
    });
}

FileFacts learnFileFacts(const QString& path)
{
    FileFacts facts;
    if (path.isEmpty())
        return facts;
    // A NUL would end the name handed to the system early: no file has it.
    if (path.contains(QChar(u'\0'))) {
        facts.kind = FileKind::Missing;
        return facts;
    }
    // One stat and one read: a desktop entry whole, any other file its first bytes.
    const bool entryName = path.endsWith(u".desktop");
    const FileLook look = lookAtFile(path, entryName ? kMaxEntryBytes + 1 : 4);
    if (look.missing)
        facts.kind = FileKind::Missing;
    if (!look.exists)
        return facts;
    const QByteArray native = QFile::encodeName(path);
    facts.executable = ::access(native.constData(), X_OK) == 0;
    if (!look.regular || !look.head)
        return facts;
    const QByteArray& head = *look.head;
    facts.readable = true;
    facts.windowsProgram = head.startsWith("MZ");
    if (entryName && head.size() <= kMaxEntryBytes) {
        // An application's entry is shown as one whether or not GIO finds its
        // program (a start then fails as for a missing program), so GIO's own
        // check, the costly part of a look at an entry (it searches PATH and
        // reads every translated name), is asked only of an entry without the
        // usual keys, such as one GIO starts over D-Bus without an Exec.
        if (const KeyFile keys = entryKeys(head)) {
            if (isApplicationEntry(keys.get()) || loadEntry(keys.get())) {
                facts.kind = FileKind::DesktopEntry;
                facts.icon = iconKey(keys.get());
                facts.entry = head;
                facts.startupNotify = startupNotifyKey(keys.get());
                return facts;
            }
        }
    }
    if (facts.executable
        && (head.startsWith("\x7f"
                            "ELF")
            || head.startsWith("#!"))) {
        facts.kind = FileKind::NativeProgram;
        facts.icon = QFileInfo(path).fileName();
    }
    return facts;
}

namespace {

// A session bus GIO finds without starting one: its address is given (where
// the start-up check found none that answers, "disabled:", which GIO refuses
// at once), or the bus of the user's session is at its usual place.
bool sessionBusIsThere()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat there { };
    return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &there) == 0 && S_ISSOCK(there.st_mode);
}

// GIO's first launch connects to the session bus (it tells the bus of each
// launch) and sets its launch types up, and each launch without a connection
// someone holds connects anew: a few milliseconds of every press. Done once
// here instead, after the look that first finds an entry has answered, and
// the connection is kept for the launches to share. Only that look's thread
// waits for the bus; the others go on meanwhile.
void prepareEntryLaunches()
{
    static std::atomic_flag begun;
    if (begun.test_and_set())
        return;
    const Gio* g = gio();
    if (!g)
        return;
    g->g_object_unref(g->g_app_launch_context_new());
    if (!sessionBusIsThere())
        return;
    // GDBus would end the bar with SIGTERM once the bus goes away: the bar
    // outlives a restart of the bus, and only its launches' notices go unsent.
    if (GDBusConnection* bus = g->g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
        g->g_dbus_connection_set_exit_on_close(bus, FALSE);
}

// Each program GIO starts for us, to be reaped once it ends.
void reapLaunched(GDesktopAppInfo*, GPid pid, gpointer) { reaper::reapWhenEnded(pid); }

// Runs in the child GIO forks, just before its exec, whatever thread started
// it: a look worker blocks every signal, and a blocked or ignored signal stays
// so through exec, which would leave a program that SIGTERM, SIGINT and SIGHUP
// cannot end. Only calls that are safe in a forked child.
void defaultSignals(gpointer)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace

FileFacts QtFileLooks::fileFacts(const QString& path)
{
    FileFacts facts = learnFileFacts(path);
    // Prepared once the look has answered (afterLook): its picture need not wait for the bus.
    if (facts.kind == FileKind::DesktopEntry)
        m_launchesWanted = true;
    return facts;
}

void QtFileLooks::afterLook()
{
    if (m_launchesWanted.exchange(false))
        prepareEntryLaunches();
}

QImage QtFileLooks::themeIcon(const QString& nameOrPath, int sizePx)
{
    if (nameOrPath.isEmpty() || sizePx <= 0)
        return {};
    // Ways a kept picture was made: 1 a theme's file, 2 a picture file as it is.
    const auto pictureFile = [&](const QString& path) {
        return m_kept.picture(path, sizePx, 2, [&] { return loadImageFile(path, sizePx); });
    };
    if (QDir::isAbsolutePath(nameOrPath))
        return pictureFile(nameOrPath);
    // The toolkit's theme settings, but our own look-up and read: the
    // toolkit's would open whatever file sits at a picture's place.
    const QString file = m_themes.find(themePlaces(), nameOrPath, sizePx);
    if (!file.isEmpty()) {
        const QImage image = m_kept.picture(file, sizePx, 1,
                                            [&] { return loadImageFile(file, sizePx, PictureFit::Theme); });
        if (!image.isNull())
            return image;
    }
    if (nameOrPath.contains(QLatin1Char('/')))
        return {};
    for (const char* suffix : {".png", ".svg", ".xpm"}) {
        const QString picture = m_themes.findInFolder(kPixmaps, nameOrPath, {suffix});
        if (picture.isEmpty())
            continue;
        if (const QImage image = pictureFile(picture); !image.isNull())
            return image;
    }
    return {};
}

std::optional<EntryNames> entryNames(const QByteArray& entry)
{
    const KeyFile keys = entryKeys(entry);
    if (!keys)
        return std::nullopt;
    gchar* name = gio()->g_key_file_get_locale_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME,
                                                      nullptr, nullptr);
    EntryNames names;
    names.name = name ? QString::fromUtf8(name) : QString();
    gio()->g_free(name);
    names.bin = programName(keys.get());
    names.wmClass = stringKey(keys.get(), G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS);
    return names;
}

bool QtFileLooks::startDesktopEntry(const QString& path, const FileFacts* known, const QString& startupId)
{
    const FileFacts facts = known ? *known : learnFileFacts(path);
    if (facts.kind != FileKind::DesktopEntry || facts.entry.isEmpty())
        return false;
    const KeyFile keys = entryKeys(facts.entry);
    if (!keys)
        return false;
    // What starts must not depend on the folder the bar was started in: an
    // entry without Path starts at home, as the desktop's menus start it, and
    // a relative Path or program name with a folder in it is refused.
    const QString folder = stringKey(keys.get(), G_KEY_FILE_DESKTOP_KEY_PATH);
    if (!folder.isEmpty() && !QDir::isAbsolutePath(folder))
        return false;
    if (folder.isEmpty())
        gio()->g_key_file_set_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_PATH,
                                     QFile::encodeName(QDir::homePath()).constData());
    const AppInfo info = loadEntry(keys.get());
    if (!info)
        return false;
    if (!programNameIsPlain(keys.get()))
        return false;
    // GIO expands Exec itself and spawns the program without a shell, in the
    // entry's Path, in a terminal for Terminal=true, or activates it over D-Bus.
    const Gio* g = gio();
    std::unique_ptr<GAppLaunchContext, GObjectDeleter> context(g->g_app_launch_context_new());
    for (const barenvironment::Original& original : barenvironment::originals()) {
        if (original.wasSet)
            g->g_app_launch_context_setenv(context.get(), original.name.constData(), original.value.constData());
        else
            g->g_app_launch_context_unsetenv(context.get(), original.name.constData());
    }
    // Toolkits read the launch's id under its X11 name or its Wayland one, as
    // GIO's own launches hand it.
    if (!startupId.isEmpty()) {
        g->g_app_launch_context_setenv(context.get(), "DESKTOP_STARTUP_ID", startupId.toUtf8().constData());
        g->g_app_launch_context_setenv(context.get(), "XDG_ACTIVATION_TOKEN", startupId.toUtf8().constData());
    }
    // GIO would start the program through a middle process that it forks,
    // a copy of the whole bar, only to leave no zombie; the program is the
    // bar's child instead, reaped when it ends. GIO 2.74 always puts its own
    // small helper (gio-launch-desktop) before the program; no flag avoids it.
    GError* error = nullptr;
    const bool started =
        g->g_desktop_app_info_launch_uris_as_manager(info.get(), nullptr, context.get(),
                                                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                                     defaultSignals, nullptr, reapLaunched, nullptr, &error);
    if (error)
        g->g_error_free(error);
    return started;
}
