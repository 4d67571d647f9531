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

} // namespace

QImage Picture(QStringView name)
{
    for (const Art& art : kArt) {
        if (name == QStringView(art.name))
            return QImage(art.xpm);
    }
    return {};
}
