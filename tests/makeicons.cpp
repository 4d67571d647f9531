// Icon files for the end-to-end icon test, written into one folder.
//
//   makeicons DIR
//
// Writes, in DIR:
//   icon.ico   several images, the best fit for 32 x 32 in one solid colour
//   ne.exe     16-bit Windows program with two icon groups, the first in its own colour
//   pe32.exe   PE32 and PE32+ programs linked by the GNU tools for Windows, each with a
//   pe64.exe   first icon group in its own colour and a later group in another; left out
//              when the tools are not installed
//   x.exe      a DOS program: MZ header, no Windows header
//   trunc.exe  a PE32 file cut off inside its icon group
// and prints one line "FILE r,g,b" for each file that has an icon: the colour its icon
// shows everywhere but in the transparent top-left block (see iconfixture::solid).
// Exit 1 when a file could not be written or a tool that is installed failed.

#include "iconreader_fixtures.h"

#include <QDir>

#include <cstdio>

using namespace iconfixture;

namespace {

struct Colour {
    int r, g, b;
    QRgb rgb() const { return qRgb(r, g, b); }
    QString text() const { return QStringLiteral("%1,%2,%3").arg(r).arg(g).arg(b); }
};

// None of them is the grey of an empty position or a colour of the stock pictures.
constexpr Colour kIco{30, 140, 60};
constexpr Colour kIcoOther{250, 0, 250};
constexpr Colour kIcoFewer{0, 250, 250};
constexpr Colour kPe32First{20, 90, 220};
constexpr Colour kPe32Later{230, 120, 20};
constexpr Colour kPe64First{150, 40, 200};
constexpr Colour kPe64Later{60, 200, 180};
constexpr Colour kNeFirst{210, 190, 30};
constexpr Colour kNeLater{120, 60, 30};

Picture pic(int size, Colour c, int bpp) { return Picture{solid(size, c.rgb()), bpp}; }

// One line of the listing on stdout.
void say(const QString& file, Colour c) { std::printf("%s %s\n", qPrintable(file), qPrintable(c.text())); }

bool write(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    if (writeFile(dir.filePath(name), bytes))
        return true;
    std::fprintf(stderr, "makeicons: cannot write %s\n", qPrintable(dir.filePath(name)));
    return false;
}

// A real PE file whose rc lists the later group before the first one, so that only the
// resource directory's order can tell which is first.
bool linkPe(const QDir& dir, bool plus, const QByteArray& rc, Colour first, Colour later)
{
    const QString name = plus ? QStringLiteral("pe64") : QStringLiteral("pe32");
    if (!haveTools(plus)) {
        std::fprintf(stderr, "makeicons: no GNU tools for Windows, %s.exe not made\n", qPrintable(name));
        return true;
    }
    if (!write(dir, name + QStringLiteral("-first.ico"), ico({pic(32, first, plus ? kPng : 8)}))
        || !write(dir, name + QStringLiteral("-later.ico"), ico({pic(32, later, plus ? 32 : 8)})))
        return false;
    if (link(dir.path(), name + QStringLiteral(".exe"), rc, plus).isEmpty()) {
        std::fprintf(stderr, "makeicons: windres or ld failed for %s.exe\n", qPrintable(name));
        return false;
    }
    say(name + QStringLiteral(".exe"), first);
    return true;
}

// A small DOS program: a header of two paragraphs and code that ends at once. The
// e_lfanew field holds no Windows header offset; it points at the code.
QByteArray dosProgram()
{
    QByteArray b(0x40, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    set16(b, 0x02, 0x48); // bytes in the last page
    set16(b, 0x04, 1);    // pages
    set16(b, 0x08, 4);    // header paragraphs
    set16(b, 0x0C, 0xFFFF);
    set16(b, 0x10, 0xB8);
    set16(b, 0x18, 0x40);
    set32(b, 0x3C, 0x40);
    b += QByteArray("\xB8\x00\x4C\xCD\x21", 5); // mov ax, 4C00h; int 21h
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeicons DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "makeicons: cannot make %s\n", argv[1]);
        return 1;
    }
    bool ok = true;

    // Smaller, larger and fewer-coloured images of other colours around the one that fits.
    ok &= write(dir, QStringLiteral("icon.ico"),
                ico({pic(16, kIcoOther, 8), pic(32, kIcoFewer, 4), pic(32, kIco, 32), pic(48, kIcoOther, 8)}));
    if (ok)
        say(QStringLiteral("icon.ico"), kIco);

    // Group 7 comes first in the table, but the lower number is the first group.
    quint16 next = 1;
    QList<Res> neRes = iconGroup({}, 7, {pic(32, kNeLater, 4)}, next);
    neRes += iconGroup({}, 3, {pic(16, kNeLater, 4), pic(32, kNeFirst, 8)}, next);
    if (write(dir, QStringLiteral("ne.exe"), ne(neRes, 4).bytes))
        say(QStringLiteral("ne.exe"), kNeFirst);
    else
        ok = false;

    ok &= linkPe(dir, false, "5 ICON \"pe32-later.ico\"\n2 ICON \"pe32-first.ico\"\n", kPe32First, kPe32Later);
    ok &= linkPe(dir, true, "1 ICON \"pe64-later.ico\"\nAPP ICON \"pe64-first.ico\"\n", kPe64First, kPe64Later);

    ok &= write(dir, QStringLiteral("x.exe"), dosProgram());

    next = 1;
    const Built whole = pe(iconGroup({}, 1, {pic(32, kPe32First, 8)}, next), false);
    ok &= write(dir, QStringLiteral("trunc.exe"), whole.bytes.left(whole.at.value(QStringLiteral("data.14.1")) + 10));

    return ok ? 0 : 1;
}
