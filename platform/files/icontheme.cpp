#include "platform/files/icontheme.h"

#include "platform/files/regularfile.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <climits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// An index file of a few thousand folders is still far below this.
constexpr qint64 kMaxIndexBytes = 4 << 20;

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

struct Theme {
    bool valid = false;      // an index file was found
    QStringList contentDirs; // the theme's folder under each search path that has one
    std::vector<ThemeFolder> folders;
    QStringList parents;
};

// The groups of an index file, each a map of its keys. Lines are "key=value",
// groups "[name]"; blank lines and comments are skipped.
QHash<QString, QMap<QString, QString>> readIndex(const QString& path)
{
    QHash<QString, QMap<QString, QString>> groups;
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxIndexBytes);
    if (!bytes)
        return groups;
    QString group;
    for (const QByteArray& raw : bytes->split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        groups[group].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return groups;
}

int number(const QMap<QString, QString>& keys, const QString& key, int otherwise)
{
    if (!keys.contains(key))
        return otherwise;
    return keys.value(key).toInt();
}

Theme loadTheme(const QStringList& searchPaths, const QString& name, const QString& fallbackTheme)
{
    Theme theme;
    QString index;
    for (const QString& searchPath : searchPaths) {
        const QString dir = searchPath + u'/' + name;
        if (QFileInfo(dir).isDir())
            theme.contentDirs << dir;
        if (index.isEmpty() && QFileInfo::exists(dir + QStringLiteral("/index.theme")))
            index = dir + QStringLiteral("/index.theme");
    }
    theme.valid = !index.isEmpty();
    if (theme.valid) {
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
            theme.folders.push_back(folder);
        }
        const QString inherits = groups.value(QStringLiteral("Icon Theme")).value(QStringLiteral("Inherits"));
        for (const QString& parent : inherits.split(u',')) {
            if (!parent.trimmed().isEmpty())
                theme.parents << parent.trimmed();
        }
    }
    if (theme.parents.isEmpty() && !fallbackTheme.isEmpty())
        theme.parents << fallbackTheme;
    if (!theme.parents.contains(QStringLiteral("hicolor")))
        theme.parents << QStringLiteral("hicolor");
    return theme;
}

// Themes are read once for each set of places: their index files do not
// change while the bar runs, and the largest are read in a few milliseconds.
std::shared_ptr<const Theme> theme(const IconThemePlaces& places, const QString& name)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const Theme>> themes;
    const QString key = places.searchPaths.join(u'\n') + u'\n' + places.fallbackTheme + u'\n' + name;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const auto known = themes.constFind(key); known != themes.constEnd())
            return *known;
    }
    auto loaded = std::make_shared<const Theme>(loadTheme(places.searchPaths, name, places.fallbackTheme));
    const std::lock_guard<std::mutex> lock(mutex);
    themes.insert(key, loaded);
    return loaded;
}

struct Candidate {
    QString file;
    ThemeFolder folder;
    bool loose = false;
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

class Lookup {
public:
    Lookup(const IconThemePlaces& places, const QString& name)
        : m_places(places)
        , m_name(name)
    {
    }

    // The pictures for name in themeName and what it inherits; with
    // shortening, names cut at their last dash after that. Of one theme, the
    // PNG pictures come first, the last found first, then the SVG ones.
    std::vector<Candidate> find(const QString& themeName, const QString& name, QStringList& visited,
                                bool shortening) const
    {
        std::vector<Candidate> found;
        visited << themeName;
        std::shared_ptr<const Theme> current = theme(m_places, themeName);
        if (!current->valid) {
            if (m_places.fallbackTheme.isEmpty())
                return found;
            current = theme(m_places, m_places.fallbackTheme);
        }
        for (const QString& contentDir : current->contentDirs) {
            for (const ThemeFolder& folder : current->folders) {
                const QString base = contentDir + u'/' + folder.path + u'/' + name;
                if (QFileInfo::exists(base + QStringLiteral(".png")))
                    found.insert(found.begin(), Candidate{base + QStringLiteral(".png"), folder});
                else if (QFileInfo::exists(base + QStringLiteral(".svg")))
                    found.push_back(Candidate{base + QStringLiteral(".svg"), folder});
            }
        }
        if (found.empty()) {
            for (const QString& parent : current->parents) {
                if (visited.contains(parent))
                    continue;
                found = find(parent, name, visited, false);
                if (!found.empty())
                    break;
            }
        }
        if (shortening && found.empty()) {
            const qsizetype dash = name.lastIndexOf(u'-');
            if (dash != -1) {
                QStringList fresh;
                found = find(themeName, name.left(dash), fresh, true);
            }
        }
        return found;
    }

    std::vector<Candidate> loose() const
    {
        for (const QString& dir : m_places.loosePaths) {
            for (const char* ending : {".png", ".xpm", ".svg"}) {
                const QString file = dir + u'/' + m_name + QLatin1String(ending);
                if (QFileInfo::exists(file))
                    return {Candidate{file, {}, true}};
            }
        }
        return {};
    }

private:
    const IconThemePlaces& m_places;
    const QString& m_name;
};

} // namespace

QString findThemeIconFile(const IconThemePlaces& places, const QString& name, int sizePx)
{
    if (name.isEmpty() || sizePx <= 0)
        return {};
    const Lookup lookup(places, name);
    QStringList visited;
    std::vector<Candidate> found;
    if (!places.theme.isEmpty())
        found = lookup.find(places.theme, name, visited, true);
    if (found.empty() && !places.fallbackTheme.isEmpty())
        found = lookup.find(places.fallbackTheme, name, visited, true);
    if (found.empty())
        found = lookup.loose();
    // A folder made for the size wins; else the nearest, the first of equals.
    for (const Candidate& candidate : found) {
        if (folderFits(candidate, sizePx))
            return candidate.file;
    }
    const Candidate* nearest = nullptr;
    int best = INT_MAX;
    for (const Candidate& candidate : found) {
        const int distance = folderDistance(candidate, sizePx);
        if (distance < best) {
            best = distance;
            nearest = &candidate;
        }
    }
    return nearest ? nearest->file : QString();
}
