#include "resources/pictures.h"

#include "resources/down.xpm"
#include "resources/icon16.xpm"
#include "resources/icon32.xpm"
#include "resources/image2.xpm"
#include "resources/image3.xpm"
#include "resources/jump1.xpm"
#include "resources/jump10.xpm"
#include "resources/jump20.xpm"
#include "resources/jump30.xpm"
#include "resources/logo.xpm"
#include "resources/off.xpm"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

struct Art {
    const char16_t* name;
    const char* const* xpm;
};

constexpr Art kArt[] = {
    {u"icon32", icon32_xpm}, {u"icon16", icon16_xpm}, {u"logo", logo_xpm},     {u"off", off_xpm},
    {u"down", down_xpm},     {u"jump1", jump1_xpm},   {u"jump10", jump10_xpm}, {u"jump20", jump20_xpm},
    {u"jump30", jump30_xpm}, {u"image2", image2_xpm}, {u"image3", image3_xpm},
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A colour as the art writes it, "#RRGGBB" or "None"; false for anything else.
bool artColour(const char* text, QRgb& colour)
{
    if (std::strcmp(text, "None") == 0) {
        colour = 0;
        return true;
    }
    if (text[0] != '#' || std::strlen(text) != 7)
        return false;
    int rgb = 0;
    for (int i = 1; i < 7; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return false;
        rgb = rgb * 16 + digit;
    }
    colour = 0xff000000u | QRgb(rgb);
    return true;
}

} // namespace

// The art is drawn with one character per pixel and colours as #RRGGBB or
// None, so it is read here directly: Qt's general XPM reader took a fifth of
// a millisecond of every start for these few hundred pixels. Anything else
// gives a null image, which the tests would show at once.
QImage DecodeArt(const char* const* xpm)
{
    int width = 0, height = 0, colours = 0, perPixel = 0;
    if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 || perPixel != 1 || width <= 0
        || height <= 0 || width > 256 || height > 256 || colours <= 0 || colours > 256)
        return {};
    QRgb table[256] = {};
    bool known[256] = {};
    bool transparent = false;
    for (int i = 1; i <= colours; ++i) {
        const char* line = xpm[i];
        // "k c #RRGGBB": the key, then the colour after " c ".
        if (!line[0] || std::strncmp(line + 1, " c ", 3) != 0)
            return {};
        const auto key = static_cast<unsigned char>(line[0]);
        if (!artColour(line + 4, table[key]))
            return {};
        known[key] = true;
        transparent = transparent || table[key] == 0;
    }
    QImage image(width, height, transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const char* row = xpm[1 + colours + y];
        if (std::strlen(row) != size_t(width))
            return {};
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto key = static_cast<unsigned char>(row[x]);
            if (!known[key])
                return {};
            out[x] = table[key];
        }
    }
    return image;
}

QImage Picture(QStringView name)
{
    for (const Art& art : kArt) {
        if (name == QStringView(art.name))
            return DecodeArt(art.xpm);
    }
    return {};
}
