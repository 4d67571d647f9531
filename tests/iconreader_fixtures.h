#pragma once

// Icon files for the icon reader's tests and benchmark, made at run time: ICO files
// drawn here, PE and NE executables laid out byte by byte, and real PE files from
// the GNU tools for Windows when they are installed.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace iconfixture {

inline void put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
inline void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}
inline void set16(QByteArray& b, qint64 at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void set32(QByteArray& b, qint64 at, quint32 v)
{
    set16(b, at, quint16(v & 0xFFFF));
    set16(b, at + 2, quint16(v >> 16));
}
inline quint32 get32(const QByteArray& b, qint64 at)
{
    const auto u = [&](qint64 i) { return quint32(quint8(b[at + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}
inline void alignTo(QByteArray& b, qint64 unit)
{
    while (b.size() % unit)
        b.append('\0');
}

constexpr int kPng = 0;

// One image of an icon: a picture stored as a bitmap of bpp bits per pixel, or as PNG.
struct Picture {
    QImage image;
    int bpp = 32;
    bool shortPalette = false; // store only the colours used (and say so in the header)
    bool alphaInMask = false;  // 32 bits: alpha left zero, transparency in the mask only
};

// A picture of size x size in the given colours, in a pattern that tells rows, columns
// and colours apart, with a fully transparent block at the top left when asked.
inline QImage pattern(int size, const QList<QRgb>& colours, bool transparentCorner = true)
{
    QImage image(size, size, QImage::Format_ARGB32);
    const int q = std::max(1, size / 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, colours[(x / q + (y / q) * 4 + y % 2) % colours.size()]);
    if (transparentCorner)
        for (int y = 0; y < q; ++y)
            for (int x = 0; x < q; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return image;
}

inline QImage solid(int size, QRgb colour) { return pattern(size, {colour}); }

// What the reader should give for a picture: fully transparent pixels are 0, and an
// image whose transparency comes from the mask alone is otherwise opaque.
inline QImage expected(const Picture& p)
{
    QImage image = p.image.convertToFormat(QImage::Format_ARGB32);
    const bool keepsAlpha = p.bpp == kPng || (p.bpp == 32 && !p.alphaInMask);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            image.setPixel(x, y, qAlpha(c) == 0 ? 0u : keepsAlpha ? c : c | 0xFF000000u);
        }
    return image;
}

inline QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The image as an icon stores it: header with the height doubled, palette, colour rows
// and AND mask, rows bottom-up and each padded to 32 bits.
inline QByteArray dib(const Picture& p)
{
    if (p.bpp == kPng)
        return png(p.image);
    const QImage image = p.image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height(), bpp = p.bpp;
    QList<QRgb> palette;
    if (bpp <= 8) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = image.pixel(x, y) | 0xFF000000u;
                if (qAlpha(image.pixel(x, y)) != 0 && !palette.contains(c))
                    palette.append(c);
            }
        if (palette.isEmpty())
            palette.append(0xFF000000u);
        Q_ASSERT(palette.size() <= (1 << bpp));
    }
    const int paletteSize = bpp > 8 ? 0 : (p.shortPalette ? int(palette.size()) : 1 << bpp);
    const int xorStride = (w * bpp + 31) / 32 * 4, andStride = (w + 31) / 32 * 4;

    QByteArray b;
    put32(b, 40);
    put32(b, quint32(w));
    put32(b, quint32(2 * h));
    put16(b, 1);
    put16(b, quint16(bpp));
    put32(b, 0);
    put32(b, quint32((xorStride + andStride) * h));
    put32(b, 0);
    put32(b, 0);
    put32(b, p.shortPalette ? quint32(paletteSize) : 0);
    put32(b, 0);
    for (int i = 0; i < paletteSize; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : 0;
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        b.append('\0');
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(xorStride, '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            const int index = qAlpha(c) ? int(palette.indexOf(c | 0xFF000000u)) : 0;
            switch (bpp) {
            case 1:
                row[x / 8] = char(row[x / 8] | (index << (7 - x % 8)));
                break;
            case 4:
                row[x / 2] = char(row[x / 2] | (index << (x % 2 ? 0 : 4)));
                break;
            case 8:
                row[x] = char(index);
                break;
            case 24:
                row[3 * x] = char(qBlue(c));
                row[3 * x + 1] = char(qGreen(c));
                row[3 * x + 2] = char(qRed(c));
                break;
            default:
                row[4 * x] = char(qBlue(c));
                row[4 * x + 1] = char(qGreen(c));
                row[4 * x + 2] = char(qRed(c));
                row[4 * x + 3] = char(p.alphaInMask ? 0 : qAlpha(c));
            }
        }
        b += row;
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(andStride, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (1 << (7 - x % 8)));
        b += row;
    }
    return b;
}

// The directory entry's first twelve bytes, shared by ICO files and icon groups.
inline void putDirEntry(QByteArray& b, const Picture& p, qint64 bytes)
{
    const int w = p.image.width(), h = p.image.height();
    b.append(char(w >= 256 ? 0 : w));
    b.append(char(h >= 256 ? 0 : h));
    b.append(char(p.bpp != kPng && p.bpp <= 4 ? 1 << p.bpp : 0));
    b.append('\0');
    put16(b, 1);
    put16(b, quint16(p.bpp == kPng ? 32 : p.bpp));
    put32(b, quint32(bytes));
}

inline QByteArray ico(const QList<Picture>& pictures)
{
    QByteArray b;
    put16(b, 0);
    put16(b, 1);
    put16(b, quint16(pictures.size()));
    qint64 at = 6 + 16 * pictures.size();
    QByteArray data;
    for (const Picture& p : pictures) {
        const QByteArray image = dib(p);
        putDirEntry(b, p, image.size());
        put32(b, quint32(at + data.size()));
        data += image;
    }
    return b + data;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// ---- executables laid out by hand ---------------------------------------------------

constexpr quint16 kRtIcon = 3;
constexpr quint16 kRtGroupIcon = 14;

// One resource. A non-empty name makes it a named resource, else id numbers it.
struct Res {
    quint16 type = 0;
    QByteArray name;
    quint16 id = 0;
    quint16 lang = 0x409;
    QByteArray data;
    QString key() const { return name.isEmpty() ? QString::number(id) : QString::fromLatin1(name); }
};

// An icon group and its images as resources; the images take ids from nextIconId on.
inline QList<Res> iconGroup(const QByteArray& name, quint16 id, const QList<Picture>& pictures, quint16& nextIconId,
                            quint16 lang = 0x409)
{
    QList<Res> out;
    QByteArray group;
    put16(group, 0);
    put16(group, 1);
    put16(group, quint16(pictures.size()));
    for (const Picture& p : pictures) {
        const QByteArray image = dib(p);
        putDirEntry(group, p, image.size());
        put16(group, nextIconId);
        out.append(Res{kRtIcon, {}, nextIconId++, lang, image});
    }
    out.append(Res{kRtGroupIcon, name, id, lang, group});
    return out;
}

// Bytes of a file and the offsets of its parts, by name.
struct Built {
    QByteArray bytes;
    QMap<QString, qint64> at;
};

// A PE32 or PE32+ file with one section holding the resources, sorted the way linkers
// sort them. The resource data follows in the same order, so that the icon groups
// (type 14) come last in the file. Marks: "pe", "optional", "resourceDir" (the data
// directory entry), "sections", "rsrc", and per resource "type.T", "names.T.K",
// "entry.T.K" (its data entry) and "data.T.K", with T the type and K the name or id.
inline Built pe(QList<Res> resources, bool plus)
{
    std::stable_sort(resources.begin(), resources.end(), [](const Res& a, const Res& b) {
        if (a.type != b.type)
            return a.type < b.type;
        if (a.name.isEmpty() != b.name.isEmpty())
            return !a.name.isEmpty();
        if (a.name != b.name)
            return a.name < b.name;
        if (a.id != b.id)
            return a.id < b.id;
        return a.lang < b.lang;
    });
    struct Name {
        QByteArray name;
        quint16 id;
        QList<Res> langs;
        qint64 dirAt = 0, stringAt = 0;
        QList<qint64> entryAt, dataAt;
    };
    struct Type {
        quint16 type;
        QList<Name> names;
        qint64 dirAt = 0;
    };
    QList<Type> types;
    for (const Res& r : resources) {
        if (types.isEmpty() || types.last().type != r.type)
            types.append(Type{r.type, {}, 0});
        QList<Name>& names = types.last().names;
        if (names.isEmpty() || names.last().name != r.name || names.last().id != r.id)
            names.append(Name{r.name, r.id, {}, 0, 0, {}, {}});
        names.last().langs.append(r);
    }
    qint64 pos = 16 + 8 * types.size();
    for (Type& t : types) {
        t.dirAt = pos;
        pos += 16 + 8 * t.names.size();
    }
    for (Type& t : types)
        for (Name& n : t.names) {
            n.dirAt = pos;
            pos += 16 + 8 * n.langs.size();
        }
    for (Type& t : types)
        for (Name& n : t.names)
            for (int i = 0; i < n.langs.size(); ++i) {
                n.entryAt.append(pos);
                pos += 16;
            }
    for (Type& t : types)
        for (Name& n : t.names)
            if (!n.name.isEmpty()) {
                n.stringAt = pos;
                pos += 2 + 2 * n.name.size();
            }
    for (Type& t : types)
        for (Name& n : t.names)
            for (const Res& r : n.langs) {
                pos = (pos + 7) / 8 * 8;
                n.dataAt.append(pos);
                pos += r.data.size();
            }

    constexpr qint64 rsrcAt = 0x200;
    constexpr quint32 rsrcRva = 0x1000;
    QByteArray s(pos, '\0');
    const auto dirHeader = [&](qint64 at, int named, int numbered) {
        set16(s, at + 12, quint16(named));
        set16(s, at + 14, quint16(numbered));
    };
    dirHeader(0, 0, int(types.size()));
    Built built;
    for (int i = 0; i < types.size(); ++i) {
        const Type& t = types[i];
        set32(s, 16 + 8 * i, t.type);
        set32(s, 16 + 8 * i + 4, 0x80000000u | quint32(t.dirAt));
        const auto named = std::count_if(t.names.begin(), t.names.end(),
                                         [](const Name& n) { return !n.name.isEmpty(); });
        dirHeader(t.dirAt, int(named), int(t.names.size() - named));
        const QString T = QString::number(t.type);
        built.at[QStringLiteral("type.") + T] = rsrcAt + t.dirAt;
        for (int j = 0; j < t.names.size(); ++j) {
            const Name& n = t.names[j];
            const qint64 e = t.dirAt + 16 + 8 * j;
            set32(s, e, n.name.isEmpty() ? n.id : 0x80000000u | quint32(n.stringAt));
            set32(s, e + 4, 0x80000000u | quint32(n.dirAt));
            dirHeader(n.dirAt, 0, int(n.langs.size()));
            if (!n.name.isEmpty()) {
                set16(s, n.stringAt, quint16(n.name.size()));
                for (int c = 0; c < n.name.size(); ++c)
                    set16(s, n.stringAt + 2 + 2 * c, quint8(n.name[c]));
            }
            const QString K = n.name.isEmpty() ? QString::number(n.id) : QString::fromLatin1(n.name);
            built.at[QStringLiteral("names.%1.%2").arg(T, K)] = rsrcAt + n.dirAt;
            for (int k = 0; k < n.langs.size(); ++k) {
                set32(s, n.dirAt + 16 + 8 * k, n.langs[k].lang);
                set32(s, n.dirAt + 16 + 8 * k + 4, quint32(n.entryAt[k]));
                set32(s, n.entryAt[k], rsrcRva + quint32(n.dataAt[k]));
                set32(s, n.entryAt[k] + 4, quint32(n.langs[k].data.size()));
                s.replace(n.dataAt[k], n.langs[k].data.size(), n.langs[k].data);
                if (k == 0) {
                    built.at[QStringLiteral("entry.%1.%2").arg(T, K)] = rsrcAt + n.entryAt[k];
                    built.at[QStringLiteral("data.%1.%2").arg(T, K)] = rsrcAt + n.dataAt[k];
                }
            }
        }
    }

    QByteArray f(rsrcAt, '\0');
    f[0] = 'M';
    f[1] = 'Z';
    set32(f, 0x3C, 0x40);
    set32(f, 0x40, 0x00004550); // "PE\0\0"
    set16(f, 0x44, plus ? 0x8664 : 0x14C);
    set16(f, 0x46, 1);
    const quint16 optionalSize = plus ? 240 : 224;
    set16(f, 0x54, optionalSize);
    set16(f, 0x56, plus ? 0x22 : 0x102);
    const qint64 opt = 0x58;
    set16(f, opt, plus ? 0x20B : 0x10B);
    if (plus) {
        set32(f, opt + 24, 0x40000000);
        set32(f, opt + 28, 0x1);
    } else {
        set32(f, opt + 28, 0x400000);
    }
    set32(f, opt + 32, 0x1000);
    set32(f, opt + 36, 0x200);
    set16(f, opt + 40, 4);
    set16(f, opt + 48, 4);
    set32(f, opt + 56, rsrcRva + quint32((s.size() + 0xFFF) / 0x1000 * 0x1000));
    set32(f, opt + 60, rsrcAt);
    set16(f, opt + 68, 2);
    const qint64 dirs = opt + (plus ? 112 : 96);
    set32(f, opt + (plus ? 108 : 92), 16);
    set32(f, dirs + 16, rsrcRva);
    set32(f, dirs + 20, quint32(s.size()));
    const qint64 sections = opt + optionalSize;
    f.replace(sections, 6, QByteArray(".rsrc\0", 6));
    set32(f, sections + 8, quint32(s.size()));
    set32(f, sections + 12, rsrcRva);
    set32(f, sections + 16, quint32(s.size()));
    set32(f, sections + 20, rsrcAt);
    set32(f, sections + 36, 0x40000040);

    built.bytes = f + s;
    built.at[QStringLiteral("pe")] = 0x40;
    built.at[QStringLiteral("optional")] = opt;
    built.at[QStringLiteral("resourceDir")] = dirs + 16;
    built.at[QStringLiteral("sections")] = sections;
    built.at[QStringLiteral("rsrc")] = rsrcAt;
    return built;
}

// A 16-bit Windows (NE) file whose resource table lists the resources in the order
// given, types in order of first appearance, and whose data follows in the same order,
// each resource padded to (1 << shift) bytes. Marks: "ne", "table" (the resource
// table), "type.T" (its type record), "entry.T.K" (its 12-byte entry), "data.T.K".
inline Built ne(const QList<Res>& resources, int shift)
{
    QList<quint16> types;
    for (const Res& r : resources)
        if (!types.contains(r.type))
            types.append(r.type);
    qint64 tableSize = 2 + 2;
    for (quint16 t : types)
        tableSize += 8
            + 12 * std::count_if(resources.begin(), resources.end(), [&](const Res& r) { return r.type == t; });
    QByteArray names;
    QMap<QString, qint64> nameAt;
    for (const Res& r : resources)
        if (!r.name.isEmpty() && !nameAt.contains(r.key())) {
            nameAt[r.key()] = tableSize + names.size();
            names.append(char(r.name.size()));
            names += r.name;
        }
    names.append('\0');
    tableSize += names.size();

    constexpr qint64 neAt = 0x40, tableAt = neAt + 0x40;
    QByteArray f(tableAt, '\0');
    f[0] = 'M';
    f[1] = 'Z';
    set32(f, 0x3C, neAt);
    f[neAt] = 'N';
    f[neAt + 1] = 'E';
    set16(f, neAt + 0x24, 0x40);
    set16(f, neAt + 0x26, quint16(0x40 + tableSize));
    f[neAt + 0x36] = 2; // Windows

    const qint64 unit = qint64(1) << shift;
    const qint64 dataStart = (tableAt + tableSize + 1 + unit - 1) / unit * unit;
    QMap<QString, qint64> dataAt;
    QByteArray data;
    Built built;
    for (const Res& r : resources) {
        const QString k = QStringLiteral("%1.%2").arg(r.type).arg(r.key());
        dataAt[k] = dataStart + data.size();
        data += r.data;
        built.at[QStringLiteral("end.") + k] = dataStart + data.size();
        alignTo(data, unit);
    }

    QByteArray table;
    put16(table, quint16(shift));
    for (quint16 t : types) {
        built.at[QStringLiteral("type.%1").arg(t)] = tableAt + table.size();
        put16(table, 0x8000 | t);
        put16(table,
              quint16(std::count_if(resources.begin(), resources.end(), [&](const Res& r) { return r.type == t; })));
        put32(table, 0);
        for (const Res& r : resources) {
            if (r.type != t)
                continue;
            const QString k = QStringLiteral("%1.%2").arg(r.type).arg(r.key());
            built.at[QStringLiteral("entry.") + k] = tableAt + table.size();
            built.at[QStringLiteral("data.") + k] = dataAt[k];
            put16(table, quint16(dataAt[k] >> shift));
            put16(table, quint16((r.data.size() + unit - 1) >> shift));
            put16(table, 0x1C30);
            put16(table, r.name.isEmpty() ? quint16(0x8000 | r.id) : quint16(nameAt[r.key()]));
            put32(table, 0);
        }
    }
    put16(table, 0);
    table += names;
    table.append('\0'); // the resident-name table, empty
    f += table;
    f.append(QByteArray(dataStart - f.size(), '\0'));
    built.bytes = f + data;
    built.at[QStringLiteral("ne")] = neAt;
    built.at[QStringLiteral("table")] = tableAt;
    return built;
}

// ---- real executables from the GNU tools for Windows --------------------------------

inline QString windres(bool plus)
{
    return QStandardPaths::findExecutable(plus ? QStringLiteral("x86_64-w64-mingw32-windres")
                                               : QStringLiteral("i686-w64-mingw32-windres"));
}
inline QString linker(bool plus)
{
    return QStandardPaths::findExecutable(plus ? QStringLiteral("x86_64-w64-mingw32-ld")
                                               : QStringLiteral("i686-w64-mingw32-ld"));
}
inline bool haveTools(bool plus) { return !windres(plus).isEmpty() && !linker(plus).isEmpty(); }

// Runs a program in dir, waiting at most half a minute; its output when it succeeded.
inline std::optional<QByteArray> run(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// Compiles rc (whose ICON lines name files in dir) and links it into dir/name, an EXE
// or (dll) a DLL; the file's path, or empty when a tool is missing or fails.
inline QString link(const QString& dir, const QString& name, const QByteArray& rc, bool plus, bool dll = false)
{
    if (!haveTools(plus) || !writeFile(dir + QStringLiteral("/") + name + QStringLiteral(".rc"), rc))
        return {};
    const QString object = name + QStringLiteral(".o");
    if (!run(windres(plus),
             {QStringLiteral("--preprocessor=cat"), name + QStringLiteral(".rc"), QStringLiteral("-O"),
              QStringLiteral("coff"), QStringLiteral("-o"), object},
             dir))
        return {};
    QStringList args = dll ? QStringList{QStringLiteral("--dll")}
                           : QStringList{QStringLiteral("--subsystem"), QStringLiteral("windows")};
    args << QStringLiteral("-e") << QStringLiteral("0") << QStringLiteral("-o") << name << object;
    if (!run(linker(plus), args, dir))
        return {};
    return dir + QStringLiteral("/") + name;
}

} // namespace iconfixture
