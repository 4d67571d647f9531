#include "platform/files/icontheme.h"

#include "platform/files/regularfile.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// An index file of a few thousand folders is still far below this.
constexpr qint64 kMaxIndexBytes = 4 << 20;
// Papirus's icon-theme.cache, one of the largest, is 3 MB.
constexpr qint64 kMaxCacheBytes = 64 << 20;
// How long a look-up waits for another thread that is reading the same theme;
// past it the look-up goes on without the theme, and its answer is not kept.
constexpr auto kLoadWait = std::chrono::seconds(1);
// A folder changed this close to its listing may change again within the same
// tick of its file system's clock, unseen: it is listed again at the next look.
constexpr qint64 kRacyNs = 2'000'000'000;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

qint64 realNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// What a look at a name tells of a change: whether it is there, which file it
// is, its size and its modification time.
struct Stamp {
    QByteArray path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    bool folder = false;
    bool regular = false;
    // Changed so lately that a change to come may leave the same time.
    bool racy = false;

    static Stamp of(const QByteArray& path, const struct stat* st)
    {
        Stamp stamp;
        stamp.path = path;
        if (!st)
            return stamp;
        stamp.exists = true;
        stamp.device = st->st_dev;
        stamp.inode = st->st_ino;
        stamp.size = st->st_size;
        stamp.modifiedNs = nanoseconds(st->st_mtim);
        stamp.folder = S_ISDIR(st->st_mode);
        stamp.regular = S_ISREG(st->st_mode);
        stamp.racy = stamp.modifiedNs > realNowNs() - kRacyNs;
        return stamp;
    }

    static Stamp look(const QByteArray& path)
    {
        struct stat st { };
        return of(path, ::stat(path.constData(), &st) == 0 ? &st : nullptr);
    }

    bool stillSame() const
    {
        if (racy)
            return false;
        const Stamp now = look(path);
        return now.exists == exists && now.device == device && now.inode == inode && now.size == size
            && now.modifiedNs == modifiedNs;
    }
};

// The names in one folder, from one listing, with the kind of each as the
// listing gives it (DT_REG, DT_LNK, DT_DIR...). The folder is opened as a
// folder only, so nothing else at its name is ever opened.
struct Listing {
    bool exists = false;
    Stamp stamp;
    QHash<QString, unsigned char> names;
};

Listing listFolder(const QByteArray& path)
{
    Listing listing;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    struct stat st { };
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        listing.stamp = Stamp::look(path);
        return listing;
    }
    listing.stamp = Stamp::of(path, &st);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return listing;
    }
    listing.exists = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        listing.names.insert(QFile::decodeName(entry->d_name), entry->d_type);
    }
    ::closedir(dir);
    return listing;
}

// A name the listing holds as a regular file, or as a link or an entry of
// unknown kind that stat finds to be one.
bool isRegularIn(const Listing& listing, const QString& folder, const QString& name)
{
    const auto found = listing.names.constFind(name);
    if (found == listing.names.cend())
        return false;
    if (*found == DT_REG)
        return true;
    if (*found != DT_LNK && *found != DT_UNKNOWN)
        return false;
    struct stat st { };
    return ::stat(QFile::encodeName(folder + u'/' + name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isRegularFile(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The GTK icon cache (icon-theme.cache) of a theme folder: the names of its
// pictures, and for each the folders that hold it with the endings there. Only
// the few bytes a look-up needs are read (the largest caches are megabytes),
// from the file as it was opened; every offset is checked before it is used,
// and a chain is followed for a bounded number of steps, so a damaged cache
// finds nothing rather than something wrong. All numbers are big-endian.
class IconCache {
public:
    static constexpr quint16 kHasSvg = 2;
    static constexpr quint16 kHasPng = 4;

    struct Image {
        quint16 directory;
        quint16 flags;
    };

    // The cache at path when it is a regular file of the known version with a
    // whole list of folders; null otherwise.
    static std::shared_ptr<const IconCache> open(const QByteArray& path)
    {
        auto cache = std::shared_ptr<IconCache>(new IconCache);
        cache->m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat st { };
        if (cache->m_fd < 0 || ::fstat(cache->m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxCacheBytes)
            return {};
        cache->m_size = quint64(st.st_size);
        quint32 dirList = 0, dirCount = 0;
        if (cache->u16(0) != std::optional<quint16>(1) || !cache->u32(4, cache->m_hashOffset) || !cache->u32(8, dirList)
            || !cache->u32(dirList, dirCount) || !cache->u32(cache->m_hashOffset, cache->m_buckets)
            || dirCount > 0xffff)
            return {};
        std::vector<quint32> offsets(dirCount);
        if (!cache->read(dirList + 4ull, offsets.data(), 4ull * dirCount))
            return {};
        for (quint32& offset : offsets)
            offset = qFromBigEndian(offset);
        // The names lie together: one read for them all where they do.
        QByteArray names;
        quint64 namesAt = 0;
        if (!offsets.empty()) {
            const auto [low, high] = std::minmax_element(offsets.cbegin(), offsets.cend());
            if (*high - *low < kMostTextBytes * 64 && *low < cache->m_size) {
                namesAt = *low;
                names.resize(qsizetype(std::min<quint64>(*high - *low + kMostTextBytes, cache->m_size - *low)));
                if (!cache->read(namesAt, names.data(), quint64(names.size())))
                    return {};
            }
        }
        for (const quint32 offset : offsets) {
            std::optional<QByteArray> name;
            const qsizetype end = names.isEmpty() ? -1 : names.indexOf('\0', qsizetype(offset - namesAt));
            if (end >= 0)
                name = names.mid(qsizetype(offset - namesAt), end - qsizetype(offset - namesAt));
            else
                name = cache->text(offset);
            if (!name)
                return {};
            cache->m_directories << QString::fromUtf8(*name);
        }
        return cache;
    }

    ~IconCache()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    const QStringList& directories() const { return m_directories; }

    std::vector<Image> lookup(const QByteArray& name) const
    {
        std::vector<Image> images;
        quint32 offset = 0;
        if (m_buckets == 0 || name.isEmpty() || !u32(m_hashOffset + 4ull + 4ull * (hash(name) % m_buckets), offset))
            return images;
        for (int step = 0; step < kMostSteps && offset != kNone && offset != 0; ++step) {
            quint32 record[3];
            if (!read(offset, record, sizeof record))
                return images;
            const std::optional<QByteArray> recorded = text(qFromBigEndian(record[1]));
            if (!recorded)
                return images;
            if (*recorded == name) {
                const quint32 list = qFromBigEndian(record[2]);
                quint32 count = 0;
                if (!u32(list, count) || count > quint32(m_directories.size()))
                    return images;
                std::vector<quint16> entries(size_t(count) * 4);
                if (!read(list + 4ull, entries.data(), 8ull * count))
                    return images;
                for (quint32 i = 0; i < count; ++i) {
                    const quint16 directory = qFromBigEndian(entries[4 * i]);
                    if (directory >= m_directories.size())
                        return {};
                    images.push_back({directory, qFromBigEndian(entries[4 * i + 1])});
                }
                return images;
            }
            offset = qFromBigEndian(record[0]);
        }
        return images;
    }

private:
    // The end of a chain, and an empty bucket (GTK writes all ones; 0 is never a record's place either).
    static constexpr quint32 kNone = 0xffffffff;
    // Far more names than any theme puts in one bucket.
    static constexpr int kMostSteps = 4096;
    // A folder's or a picture's name, with its NUL.
    static constexpr quint64 kMostTextBytes = 1024;

    IconCache() = default;

    // GTK's hash of a name: its bytes as signed chars.
    static quint32 hash(const QByteArray& name)
    {
        quint32 h = quint32(qint32(static_cast<signed char>(name[0])));
        for (qsizetype i = 1; i < name.size(); ++i)
            h = (h << 5) - h + quint32(qint32(static_cast<signed char>(name[i])));
        return h;
    }

    bool read(quint64 at, void* out, quint64 n) const
    {
        if (at > m_size || n > m_size - at)
            return false;
        auto* to = static_cast<char*>(out);
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, to, size_t(n), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            to += got;
            at += quint64(got);
            n -= quint64(got);
        }
        return true;
    }
    std::optional<quint16> u16(quint64 at) const
    {
        quint16 value = 0;
        return read(at, &value, 2) ? std::optional<quint16>(qFromBigEndian(value)) : std::nullopt;
    }
    bool u32(quint64 at, quint32& value) const
    {
        if (!read(at, &value, 4))
            return false;
        value = qFromBigEndian(value);
        return true;
    }
    // The NUL-ended text at the offset; nullopt when it runs past the file or a sensible length.
    std::optional<QByteArray> text(quint64 at) const
    {
        if (at >= m_size)
            return std::nullopt;
        QByteArray bytes(qsizetype(std::min(kMostTextBytes, m_size - at)), '\0');
        if (!read(at, bytes.data(), quint64(bytes.size())))
            return std::nullopt;
        const qsizetype end = bytes.indexOf('\0');
        if (end < 0)
            return std::nullopt;
        bytes.truncate(end);
        return bytes;
    }

    int m_fd = -1;
    quint64 m_size = 0;
    quint32 m_hashOffset = 0;
    quint32 m_buckets = 0;
    QStringList m_directories;
};

// One folder of a theme as its index describes it.
struct ThemeFolder {
    enum class Type { Fixed, Scalable, Threshold };
    QString path;
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    int scale = 1;
    Type type = Type::Threshold;
};

// A folder of the theme that holds a name, with the endings it has there.
struct Hit {
    int folder = 0;
    bool png = false;
    bool svg = false;
    // The listing says the files are regular; from a cache this is unknown.
    bool regular = false;
};

// A theme's folder under one search path, and which names its folders hold.
struct ContentDir {
    QString path;
    // Where a valid cache is there: the cache, and the theme's folder for each of its folders (-1 for none).
    std::shared_ptr<const IconCache> cache;
    std::vector<int> cacheFolders;
    // Else: the names (without ending) in the folders, from their listings, in the folders' order.
    QHash<QString, std::vector<Hit>> listed;

    std::vector<Hit> hits(const QString& name, const QByteArray& utf8) const
    {
        if (!cache)
            return listed.value(name);
        std::vector<Hit> found;
        for (const IconCache::Image& image : cache->lookup(utf8)) {
            const int folder = cacheFolders[image.directory];
            if (folder >= 0)
                found.push_back(
                    {folder, (image.flags & IconCache::kHasPng) != 0, (image.flags & IconCache::kHasSvg) != 0, false});
        }
        return found;
    }
};

struct Theme {
    bool valid = false; // an index file was found
    std::vector<ContentDir> contentDirs;
    std::vector<ThemeFolder> folders;
    QStringList parents;
    // What tells a change of any of it.
    std::vector<Stamp> stamps;
};

// A folder of loose pictures, as one listing found it.
struct LooseFolder {
    QString path;
    Listing listing;
};

// The groups of an index file, each a map of the keys the look-up uses. Lines
// are "key=value", groups "[name]"; blank lines and comments are skipped.
QHash<QString, QMap<QString, QString>> readIndex(const QString& path)
{
    QHash<QString, QMap<QString, QString>> groups;
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxIndexBytes);
    if (!bytes)
        return groups;
    static const QSet<QByteArray> used{"Size", "Type", "Threshold", "MinSize", "MaxSize", "Scale", "Inherits"};
    QString group;
    for (const QByteArray& raw : bytes->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            group = QString::fromUtf8(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        if (used.contains(key))
            groups[group].insert(QString::fromLatin1(key), QString::fromUtf8(line.mid(equals + 1).trimmed()));
    }
    return groups;
}

int number(const QMap<QString, QString>& keys, const QString& key, int otherwise)
{
    if (!keys.contains(key))
        return otherwise;
    return keys.value(key).toInt();
}

// Milliseconds, as the toolkit compares a cache's time with its folders'.
qint64 milliseconds(const Stamp& stamp) { return stamp.modifiedNs / 1'000'000; }

// The theme folder's cache when the toolkit would use it: not older than the
// theme folder, nor than any folder it lists.
std::shared_ptr<const IconCache> usableCache(const QString& contentDir, const Stamp& dirStamp, const Stamp& cacheStamp)
{
    // Only a regular file is opened: even without waiting, opening a named pipe
    // would let a writer that waits in open() go on.
    if (!cacheStamp.regular || milliseconds(cacheStamp) < milliseconds(dirStamp))
        return {};
    std::shared_ptr<const IconCache> cache = IconCache::open(cacheStamp.path);
    if (!cache)
        return {};
    for (const QString& folder : cache->directories()) {
        const Stamp stamp = Stamp::look(QFile::encodeName(contentDir + u'/' + folder));
        if (stamp.exists && milliseconds(stamp) > milliseconds(cacheStamp))
            return {};
    }
    return cache;
}

// The names in the theme's folders under contentDir, from one listing of each
// folder there is, walking down from contentDir so that only folders that are
// there are opened; each listed folder is stamped.
void listTheme(ContentDir& dir, const std::vector<ThemeFolder>& folders, std::vector<Stamp>& stamps)
{
    QHash<QString, Listing> listings; // by path below contentDir, "" for contentDir itself
    const auto listingOf = [&](const QString& below) -> const Listing& {
        if (const auto known = listings.constFind(below); known != listings.cend())
            return *known;
        Listing listing = listFolder(QFile::encodeName(below.isEmpty() ? dir.path : dir.path + u'/' + below));
        if (listing.exists)
            stamps.push_back(listing.stamp);
        return *listings.insert(below, std::move(listing));
    };
    for (int f = 0; f < int(folders.size()); ++f) {
        // Each step down only where the folder above holds the name.
        const QStringList steps = folders[size_t(f)].path.split(u'/', Qt::SkipEmptyParts);
        QString below;
        bool there = !steps.isEmpty();
        for (const QString& step : steps) {
            const Listing& above = listingOf(below);
            if (!above.exists || !above.names.contains(step)) {
                there = false;
                break;
            }
            below = below.isEmpty() ? step : below + u'/' + step;
        }
        if (!there)
            continue;
        const Listing& files = listingOf(below);
        for (auto entry = files.names.cbegin(); entry != files.names.cend(); ++entry) {
            const unsigned char type = entry.value();
            if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
                continue;
            const QString& file = entry.key();
            const bool png = file.endsWith(QLatin1String(".png"));
            if (!png && !file.endsWith(QLatin1String(".svg")))
                continue;
            std::vector<Hit>& hits = dir.listed[file.left(file.size() - 4)];
            if (hits.empty() || hits.back().folder != f)
                hits.push_back({f, false, false, type == DT_REG});
            (png ? hits.back().png : hits.back().svg) = true;
            hits.back().regular = hits.back().regular && type == DT_REG;
        }
    }
}

std::shared_ptr<const Theme> loadTheme(const QStringList& searchPaths, const QString& name,
                                       const QString& fallbackTheme)
{
    auto theme = std::make_shared<Theme>();
    QString index;
    std::vector<Stamp> dirStamps;
    for (const QString& searchPath : searchPaths) {
        const QString dir = searchPath + u'/' + name;
        const Stamp stamp = Stamp::look(QFile::encodeName(dir));
        theme->stamps.push_back(stamp);
        if (stamp.folder) {
            theme->contentDirs.push_back({dir, {}, {}, {}});
            dirStamps.push_back(stamp);
        }
        if (index.isEmpty()) {
            const Stamp indexStamp = Stamp::look(QFile::encodeName(dir + QStringLiteral("/index.theme")));
            if (indexStamp.exists) {
                index = dir + QStringLiteral("/index.theme");
                theme->stamps.push_back(indexStamp);
            }
        }
    }
    theme->valid = !index.isEmpty();
    if (theme->valid) {
        const auto groups = readIndex(index);
        // Every group with a size is a folder of pictures, taken in the order
        // of their names.
        QStringList names = groups.keys();
        names.sort();
        for (const QString& folderName : std::as_const(names)) {
            const QMap<QString, QString>& keys = groups[folderName];
            const int size = number(keys, QStringLiteral("Size"), 0);
            if (size == 0)
                continue;
            ThemeFolder folder;
            folder.path = folderName;
            folder.size = size;
            const QString type = keys.value(QStringLiteral("Type"));
            folder.type = type == u"Fixed" ? ThemeFolder::Type::Fixed
                : type == u"Scalable"      ? ThemeFolder::Type::Scalable
                                           : ThemeFolder::Type::Threshold;
            folder.threshold = number(keys, QStringLiteral("Threshold"), 2);
            folder.minSize = number(keys, QStringLiteral("MinSize"), size);
            folder.maxSize = number(keys, QStringLiteral("MaxSize"), size);
            folder.scale = number(keys, QStringLiteral("Scale"), 1);
            theme->folders.push_back(folder);
        }
        const QString inherits = groups.value(QStringLiteral("Icon Theme")).value(QStringLiteral("Inherits"));
        for (const QString& parent : inherits.split(u',')) {
            if (!parent.trimmed().isEmpty())
                theme->parents << parent.trimmed();
        }
        for (size_t i = 0; i < theme->contentDirs.size(); ++i) {
            ContentDir& dir = theme->contentDirs[i];
            const Stamp cacheStamp = Stamp::look(QFile::encodeName(dir.path + QStringLiteral("/icon-theme.cache")));
            theme->stamps.push_back(cacheStamp);
            dir.cache = usableCache(dir.path, dirStamps[i], cacheStamp);
            if (dir.cache) {
                QHash<QString, int> byPath;
                for (int f = int(theme->folders.size()) - 1; f >= 0; --f)
                    byPath.insert(theme->folders[size_t(f)].path, f);
                for (const QString& cached : dir.cache->directories())
                    dir.cacheFolders.push_back(byPath.value(cached, -1));
            } else {
                listTheme(dir, theme->folders, theme->stamps);
            }
        }
    }
    if (theme->parents.isEmpty() && !fallbackTheme.isEmpty())
        theme->parents << fallbackTheme;
    if (!theme->parents.contains(QStringLiteral("hicolor")))
        theme->parents << QStringLiteral("hicolor");
    return theme;
}

struct Candidate {
    QString file;
    ThemeFolder folder;
    bool loose = false;
    bool regular = false;
    QString svgToo; // where a PNG's folder holds an SVG of the name as well
};

bool folderFits(const Candidate& candidate, int size)
{
    if (candidate.loose)
        return true;
    const ThemeFolder& folder = candidate.folder;
    if (folder.scale != 1)
        return false;
    switch (folder.type) {
    case ThemeFolder::Type::Fixed:
        return folder.size == size;
    case ThemeFolder::Type::Scalable:
        return size >= folder.minSize && size <= folder.maxSize;
    case ThemeFolder::Type::Threshold:
        return size >= folder.size - folder.threshold && size <= folder.size + folder.threshold;
    }
    return false;
}

int folderDistance(const Candidate& candidate, int size)
{
    if (candidate.loose)
        return 0;
    const ThemeFolder& folder = candidate.folder;
    const int scale = folder.scale;
    switch (folder.type) {
    case ThemeFolder::Type::Fixed:
        return qAbs(folder.size * scale - size);
    case ThemeFolder::Type::Scalable:
        if (size < folder.minSize * scale)
            return folder.minSize * scale - size;
        if (size > folder.maxSize * scale)
            return size - folder.maxSize * scale;
        return 0;
    case ThemeFolder::Type::Threshold:
        if (size < (folder.size - folder.threshold) * scale)
            return folder.minSize * scale - size;
        if (size > (folder.size + folder.threshold) * scale)
            return size - folder.maxSize * scale;
        return 0;
    }
    return INT_MAX;
}

// A folder made for the size wins; else the nearest, the first of equals.
// Only a regular file counts: a candidate that is none is dropped (for a PNG,
// the folder's SVG of the name takes its place) and the choice made again.
QString choose(std::vector<Candidate>& found, int size)
{
    while (!found.empty()) {
        auto chosen = std::find_if(found.begin(), found.end(), [&](const Candidate& c) { return folderFits(c, size); });
        if (chosen == found.end()) {
            int best = INT_MAX;
            for (auto c = found.begin(); c != found.end(); ++c) {
                if (const int distance = folderDistance(*c, size); distance < best) {
                    best = distance;
                    chosen = c;
                }
            }
        }
        if (chosen == found.end())
            return {};
        if (chosen->regular || isRegularFile(chosen->file))
            return chosen->file;
        Candidate svg = *chosen;
        found.erase(chosen);
        if (!svg.svgToo.isEmpty()) {
            svg.file = svg.svgToo;
            svg.svgToo.clear();
            found.push_back(svg);
        }
    }
    return {};
}

// The longest of the dash-cut beginnings of name, shorter than name, that can
// name a file; "" when there is none. Past the cap no character is looked at.
QString shorter(const QString& name)
{
    qsizetype dash = name.lastIndexOf(u'-', std::min(name.size(), IconThemeIndex::kMaxNameBytes + 1) - 1);
    while (dash > 0 && name.left(dash).toUtf8().size() > IconThemeIndex::kMaxNameBytes)
        dash = name.lastIndexOf(u'-', dash - 1);
    return dash > 0 ? name.left(dash) : QString();
}

} // namespace

struct IconThemeIndex::State {
    Clock clock;
    std::mutex mutex;
    std::condition_variable loaded;
    IconThemePlaces places;
    // Counts the times what is kept was dropped, so that a look-up begun before
    // keeps no answer found in what was dropped.
    quint64 generation = 0;
    QHash<QString, std::shared_ptr<const Theme>> themes;
    QHash<QString, std::shared_ptr<const LooseFolder>> folders;
    QSet<QString> loading; // "t" + theme name, "f" + folder
    QHash<QString, QString> answers;
    qint64 checkedAt = 0;
    bool checked = false;
    bool checking = false;

    // The kept value under key in map, or the one load makes, one thread at a
    // time for each key; null when another thread has been making it for too long.
    template <class T, class Load>
    std::shared_ptr<const T> kept(QHash<QString, std::shared_ptr<const T>>& map, const QString& key,
                                  const QString& loadKey, const Load& load)
    {
        std::unique_lock lock(mutex);
        const bool free = loaded.wait_for(lock, kLoadWait,
                                          [&] { return map.contains(key) || !loading.contains(loadKey); });
        if (const auto known = map.constFind(key); known != map.cend())
            return *known;
        if (!free)
            return {};
        loading.insert(loadKey);
        const quint64 began = generation;
        lock.unlock();
        std::shared_ptr<const T> made = load();
        lock.lock();
        loading.remove(loadKey);
        if (began == generation)
            map.insert(key, made);
        loaded.notify_all();
        return made;
    }

    // Looks at the folders again when it is time; only one thread at a time,
    // the others meanwhile go on with what is kept.
    void lookAgainWhenDue()
    {
        std::unique_lock lock(mutex);
        const qint64 now = clock();
        if (checking || (checked && now - checkedAt < kLookAgainMs))
            return;
        if (!checked) {
            checked = true;
            checkedAt = now;
            return;
        }
        checking = true;
        const auto themesNow = themes;
        const auto foldersNow = folders;
        lock.unlock();
        QStringList changedThemes, changedFolders;
        for (auto t = themesNow.cbegin(); t != themesNow.cend(); ++t) {
            const auto& stamps = t.value()->stamps;
            if (!std::all_of(stamps.cbegin(), stamps.cend(), [](const Stamp& s) { return s.stillSame(); }))
                changedThemes << t.key();
        }
        for (auto f = foldersNow.cbegin(); f != foldersNow.cend(); ++f) {
            if (!f.value()->listing.stamp.stillSame())
                changedFolders << f.key();
        }
        lock.lock();
        for (const QString& name : std::as_const(changedThemes)) {
            if (themes.value(name) == themesNow.value(name))
                themes.remove(name);
        }
        for (const QString& folder : std::as_const(changedFolders)) {
            if (folders.value(folder) == foldersNow.value(folder))
                folders.remove(folder);
        }
        if (!changedThemes.isEmpty() || !changedFolders.isEmpty()) {
            answers.clear();
            ++generation;
        }
        checkedAt = clock();
        checking = false;
    }

    // Everything kept is for these places; other places drop it.
    void placesAre(const IconThemePlaces& wanted)
    {
        const std::lock_guard lock(mutex);
        if (wanted == places)
            return;
        places = wanted;
        themes.clear();
        folders.clear();
        answers.clear();
        ++generation;
    }
};

namespace {

// One look-up of a name in the themes of the places.
class Lookup {
public:
    Lookup(IconThemeIndex::State& state, const IconThemePlaces& places, int size)
        : m_state(state)
        , m_places(places)
        , m_size(size)
    {
    }

    QString run(const QString& name)
    {
        QStringList visited;
        QString file;
        if (!m_places.theme.isEmpty())
            file = findShortening(m_places.theme, name, visited);
        if (file.isEmpty() && !m_places.fallbackTheme.isEmpty())
            file = findShortening(m_places.fallbackTheme, name, visited);
        if (file.isEmpty())
            file = loose(name);
        return file;
    }

    // False when a theme could not be had in time: the answer is then not kept.
    bool complete() const { return m_complete; }

    QString inFolder(const QString& folder, const QString& name, std::initializer_list<const char*> endings)
    {
        const auto listed = looseFolder(folder);
        if (!listed)
            return {};
        for (const char* ending : endings) {
            const QString file = name + QLatin1String(ending);
            if (isRegularIn(listed->listing, listed->path, file))
                return listed->path + u'/' + file;
        }
        return {};
    }

private:
    std::shared_ptr<const Theme> theme(const QString& name)
    {
        const auto made = m_state.kept(m_state.themes, name, QStringLiteral("t") + name,
                                       [&] { return loadTheme(m_places.searchPaths, name, m_places.fallbackTheme); });
        if (made)
            return made;
        m_complete = false;
        return std::make_shared<const Theme>();
    }

    std::shared_ptr<const LooseFolder> looseFolder(const QString& path)
    {
        const auto made = m_state.kept(m_state.folders, path, QStringLiteral("f") + path, [&] {
            return std::make_shared<const LooseFolder>(LooseFolder{path, listFolder(QFile::encodeName(path))});
        });
        if (!made)
            m_complete = false;
        return made;
    }

    // The name in themeName and what it inherits, then names cut at their
    // last dash in the same order. visited is filled by the whole name's search.
    QString findShortening(const QString& themeName, const QString& name, QStringList& visited)
    {
        QString file = find(themeName, name, visited);
        for (QString cut = shorter(name); file.isEmpty() && !cut.isEmpty(); cut = shorter(cut)) {
            QStringList fresh;
            file = find(themeName, cut, fresh);
        }
        return file;
    }

    // The name in themeName, else in what it inherits. Of one theme, the PNG
    // pictures come first, the last found first, then the SVG ones.
    QString find(const QString& themeName, const QString& name, QStringList& visited)
    {
        visited << themeName;
        std::shared_ptr<const Theme> current = theme(themeName);
        if (!current->valid) {
            if (m_places.fallbackTheme.isEmpty())
                return {};
            current = theme(m_places.fallbackTheme);
        }
        const QByteArray utf8 = name.toUtf8();
        std::vector<Candidate> found;
        if (utf8.size() <= IconThemeIndex::kMaxNameBytes) {
            for (const ContentDir& dir : current->contentDirs) {
                for (const Hit& hit : dir.hits(name, utf8)) {
                    const ThemeFolder& folder = current->folders[size_t(hit.folder)];
                    const QString base = dir.path + u'/' + folder.path + u'/' + name;
                    const QString svg = hit.svg ? base + QStringLiteral(".svg") : QString();
                    if (hit.png)
                        found.insert(found.begin(),
                                     Candidate{base + QStringLiteral(".png"), folder, false, hit.regular, svg});
                    else if (hit.svg)
                        found.push_back(Candidate{svg, folder, false, hit.regular, {}});
                }
            }
        }
        if (QString file = choose(found, m_size); !file.isEmpty())
            return file;
        for (const QString& parent : current->parents) {
            if (visited.contains(parent))
                continue;
            if (QString file = find(parent, name, visited); !file.isEmpty())
                return file;
        }
        return {};
    }

    QString loose(const QString& name)
    {
        for (const QString& dir : m_places.loosePaths) {
            if (QString file = inFolder(dir, name, {".png", ".xpm", ".svg"}); !file.isEmpty())
                return file;
        }
        return {};
    }

    IconThemeIndex::State& m_state;
    const IconThemePlaces& m_places;
    const int m_size;
    bool m_complete = true;
};

// What an answer is kept under. A name too long for a file can only be found
// through its first dash-cut beginning that fits, which stands for it.
QString answerKey(const QString& name, int sizePx)
{
    if (name.size() <= IconThemeIndex::kMaxNameBytes)
        return QString::number(sizePx) + u' ' + name;
    return QString::number(sizePx) + QStringLiteral(" long ") + shorter(name);
}

} // namespace

IconThemeIndex::IconThemeIndex(Clock clock)
    : m(std::make_unique<State>())
{
    m->clock = clock ? std::move(clock) : Clock(steadyMs);
}

IconThemeIndex::~IconThemeIndex() = default;

QString IconThemeIndex::find(const IconThemePlaces& places, const QString& name, int sizePx)
{
    // A NUL would end the name early where it is compared or handed to the system.
    if (name.isEmpty() || sizePx <= 0 || name.contains(QChar(u'\0')))
        return {};
    m->placesAre(places);
    m->lookAgainWhenDue();
    const QString key = answerKey(name, sizePx);
    quint64 generation = 0;
    {
        const std::lock_guard lock(m->mutex);
        if (const auto known = m->answers.constFind(key); known != m->answers.cend())
            return *known;
        generation = m->generation;
    }
    Lookup lookup(*m, places, sizePx);
    const QString file = lookup.run(name);
    const std::lock_guard lock(m->mutex);
    if (lookup.complete() && generation == m->generation) {
        if (m->answers.size() >= kMostAnswers)
            m->answers.clear();
        m->answers.insert(key, file);
    }
    return file;
}

QString IconThemeIndex::findInFolder(const QString& folder, const QString& name,
                                     std::initializer_list<const char*> endings)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(QChar(u'\0')))
        return {};
    m->lookAgainWhenDue();
    IconThemePlaces none;
    Lookup lookup(*m, none, 0);
    return lookup.inFolder(folder, name, endings);
}

void IconThemeIndex::lookAgain()
{
    const std::lock_guard lock(m->mutex);
    m->checked = true;
    m->checkedAt = std::numeric_limits<qint64>::min() / 2;
}

QString findThemeIconFile(const IconThemePlaces& places, const QString& name, int sizePx)
{
    return IconThemeIndex().find(places, name, sizePx);
}
