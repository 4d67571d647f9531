#include "platform/iconreader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace iconreader {

bool ByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    const std::uint64_t n = out.size();
    if (offset > m_size || n > m_size - offset)
        return false;
    return n == 0 || readChecked(offset, out);
}

MemorySource::MemorySource(std::span<const std::uint8_t> bytes) : ByteSource(bytes.size()), m_bytes(bytes) {}

bool MemorySource::readChecked(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    std::memcpy(out.data(), m_bytes.data() + offset, out.size());
    return true;
}

std::unique_ptr<FileSource> FileSource::open(const char* path) noexcept
{
    if (!path)
        return nullptr;
    // O_NONBLOCK so that opening a named pipe cannot wait for a writer; it is refused below.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    FileSource* source = new (std::nothrow) FileSource(fd, static_cast<std::uint64_t>(st.st_size));
    if (!source)
        ::close(fd);
    return std::unique_ptr<FileSource>(source);
}

FileSource::FileSource(int fd, std::uint64_t size) : ByteSource(size), m_fd(fd) {}

FileSource::~FileSource() { ::close(m_fd); }

bool FileSource::readChecked(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) // an error, or the file became shorter since it was opened
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr int kMaxSide = 1024;
constexpr u64 kMaxImages = 256;          // images looked at in one icon directory or group
constexpr int kMaxNeTypes = 1024;        // resource types walked in an NE resource table
constexpr unsigned kMaxNeAlignShift = 31; // offsets are 16-bit units shifted left by this
constexpr u64 kMaxSections = 96;          // the most sections the Windows loader accepts

constexpr u16 kRtIcon = 3;
constexpr u16 kRtGroupIcon = 14;

bool inRange(const ByteSource& s, u64 offset, u64 n) { return offset <= s.size() && n <= s.size() - offset; }

u16 le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
u32 be32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }

// A fixed-size record read from a source; field offsets are checked at compile time.
template <std::size_t N> struct Record {
    std::array<u8, N> bytes{};
    bool load(const ByteSource& s, u64 offset) { return s.read(offset, bytes); }
    template <std::size_t At> u16 w() const
    {
        static_assert(At + 2 <= N);
        return le16(bytes.data() + At);
    }
    template <std::size_t At> u32 d() const
    {
        static_assert(At + 4 <= N);
        return le32(bytes.data() + At);
    }
};

// The part [base, base + size) of another source, cut to what that source holds.
class Window final : public ByteSource {
public:
    Window(const ByteSource& parent, u64 base, u64 size)
        : ByteSource(base <= parent.size() ? std::min(size, parent.size() - base) : 0), m_parent(parent), m_base(base)
    {
    }

private:
    bool readChecked(u64 offset, std::span<u8> out) const override { return m_parent.read(m_base + offset, out); }
    const ByteSource& m_parent;
    u64 m_base;
};

bool sizeFits(u64 width, u64 height)
{
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           width * height * 4 <= kMaxImageBytes;
}

// ---- choosing an image --------------------------------------------------------------

struct DirImage {
    u32 width = 0;
    u32 height = 0;
    u32 bits = 0;
    u32 bytes = 0;
    u32 ref = 0; // file offset (ICO) or icon resource id (group)
};

u32 colourBits(u8 colourCount, u16 bitCount)
{
    if (bitCount != 0)
        return bitCount;
    if (colourCount == 0) // 256 colours or more, and no depth given
        return 8;
    u32 bits = 0;
    while ((1u << bits) < colourCount)
        ++bits;
    return bits;
}

// Icon directories (ICO) and icon groups (PE, NE) share this layout; only the
// entry's last field differs: a 32-bit file offset or a 16-bit resource id.
std::optional<DirImage> chooseImage(const ByteSource& s, bool group, int sizePx)
{
    Record<6> head;
    if (!head.load(s, 0) || head.w<0>() != 0 || head.w<2>() != 1 || head.w<4>() == 0)
        return std::nullopt;
    const u64 count = std::min<u64>(head.w<4>(), kMaxImages);
    const u64 entrySize = group ? 14 : 16;
    std::array<u8, kMaxImages * 16> table{};
    if (!s.read(6, std::span<u8>(table.data(), count * entrySize)))
        return std::nullopt;

    std::optional<DirImage> best;
    long long bestDistance = 0;
    for (u64 i = 0; i < count; ++i) {
        const u8* e = table.data() + i * entrySize;
        DirImage image;
        image.width = e[0] ? e[0] : 256;
        image.height = e[1] ? e[1] : 256;
        image.bits = colourBits(e[2], le16(e + 6));
        image.bytes = le32(e + 8);
        image.ref = group ? le16(e + 12) : le32(e + 12);
        const long long distance = std::llabs(static_cast<long long>(image.width) - sizePx) +
                                   std::llabs(static_cast<long long>(image.height) - sizePx);
        bool better = !best || distance < bestDistance;
        if (best && distance == bestDistance) {
            // Of two equally close sizes the larger one, since scaling down loses less.
            const u64 area = u64(image.width) * image.height, bestArea = u64(best->width) * best->height;
            better = area > bestArea || (area == bestArea && image.bits > best->bits);
        }
        if (better) {
            best = image;
            bestDistance = distance;
        }
    }
    return best;
}

// ---- decoding an image --------------------------------------------------------------

// The PNG header chunk follows the signature: length 13, "IHDR", width, height, ...
// The image takes the bytes over.
IconImage decodePng(std::vector<u8>&& d)
{
    if (d.size() < 33 || be32(d.data() + 8) != 13 || std::memcmp(d.data() + 12, "IHDR", 4) != 0)
        return {};
    const u32 width = be32(d.data() + 16), height = be32(d.data() + 20);
    if (!sizeFits(width, height))
        return {};
    IconImage out;
    out.kind = IconImage::Kind::Png;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.png = std::move(d);
    return out;
}

// A device-independent bitmap as icons store it: the header with twice the image's
// height, the palette, the colour (XOR) rows and the 1-bit AND mask, both bottom-up.
IconImage decodeDib(std::span<const u8> d)
{
    if (d.size() < 40)
        return {};
    const u32 headerSize = le32(d.data());
    const auto width = static_cast<std::int32_t>(le32(d.data() + 4));
    const auto doubleHeight = static_cast<std::int32_t>(le32(d.data() + 8));
    const u16 bpp = le16(d.data() + 14);
    const u32 compression = le32(d.data() + 16);
    const u32 coloursUsed = le32(d.data() + 32);
    if (headerSize < 40 || headerSize > d.size() || width <= 0 || doubleHeight <= 0 || compression != 0)
        return {};
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return {};
    const u64 w = u64(width), h = u64(doubleHeight / 2);
    if (!sizeFits(w, h))
        return {};
    const u64 colours = bpp <= 8 && coloursUsed == 0 ? (u64(1) << bpp) : coloursUsed;
    if (colours > 256)
        return {};
    const u64 xorStride = (w * bpp + 31) / 32 * 4;
    const u64 andStride = (w + 31) / 32 * 4;
    const u64 xorAt = headerSize + colours * 4;
    const u64 andAt = xorAt + xorStride * h;
    if (andAt + andStride * h > d.size())
        return {};

    std::array<u32, 256> palette;
    palette.fill(0xFF000000u); // an index past the stored palette shows black
    for (u64 i = 0; i < colours && bpp <= 8; ++i) {
        const u8* p = d.data() + headerSize + i * 4;
        palette[i] = 0xFF000000u | (u32(p[2]) << 16) | (u32(p[1]) << 8) | u32(p[0]);
    }

    IconImage out;
    out.kind = IconImage::Kind::Pixels;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.pixels.assign(w * h, 0);
    bool anyAlpha = false;
    for (u64 y = 0; y < h; ++y) {
        const u8* row = d.data() + xorAt + (h - 1 - y) * xorStride;
        u32* line = out.pixels.data() + y * w;
        for (u64 x = 0; x < w; ++x) {
            switch (bpp) {
            case 1: line[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: line[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
            case 8: line[x] = palette[row[x]]; break;
            case 24:
                line[x] = 0xFF000000u | (u32(row[3 * x + 2]) << 16) | (u32(row[3 * x + 1]) << 8) | u32(row[3 * x]);
                break;
            default:
                line[x] = (u32(row[4 * x + 3]) << 24) | (u32(row[4 * x + 2]) << 16) | (u32(row[4 * x + 1]) << 8) |
                          u32(row[4 * x]);
                anyAlpha = anyAlpha || row[4 * x + 3] != 0;
            }
        }
    }
    // A 32-bit image with an alpha channel carries its own transparency; any other
    // image (and a 32-bit one whose alpha is all zero) takes it from the mask.
    if (bpp == 32 && anyAlpha)
        return out;
    for (u64 y = 0; y < h; ++y) {
        const u8* mask = d.data() + andAt + (h - 1 - y) * andStride;
        u32* line = out.pixels.data() + y * w;
        for (u64 x = 0; x < w; ++x)
            line[x] = (mask[x / 8] >> (7 - x % 8)) & 1 ? 0u : (line[x] | 0xFF000000u);
    }
    return out;
}

IconImage decodeImage(const ByteSource& s, u64 offset, u64 size)
{
    if (size == 0 || size > kMaxImageBytes || !inRange(s, offset, size))
        return {};
    std::vector<u8> bytes(size);
    if (!s.read(offset, bytes))
        return {};
    static constexpr u8 pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0)
        return decodePng(std::move(bytes));
    return decodeDib(bytes);
}

// ---- ICO ----------------------------------------------------------------------------

IconImage fromIco(const ByteSource& file, int sizePx)
{
    const std::optional<DirImage> image = chooseImage(file, false, sizePx);
    if (!image)
        return {};
    return decodeImage(file, image->ref, image->bytes);
}

// ---- PE -----------------------------------------------------------------------------

struct DirEntry {
    u32 name = 0;
    u32 data = 0;
    bool named() const { return name & 0x80000000u; }
    bool isDirectory() const { return data & 0x80000000u; }
    u32 offset() const { return data & 0x7FFFFFFFu; }
};

// Calls visit(entry) for each entry of the resource directory at dirOffset until it
// returns true. False when the directory does not lie inside the resource area.
template <class Visit> bool forEachEntry(const ByteSource& rsrc, u64 dirOffset, Visit&& visit)
{
    Record<16> head;
    if (!head.load(rsrc, dirOffset))
        return false;
    const u64 total = u64(head.w<12>()) + head.w<14>(); // named, then numbered entries
    if (!inRange(rsrc, dirOffset + 16, total * 8))
        return false;
    std::array<u8, 64 * 8> chunk;
    for (u64 done = 0; done < total;) {
        const u64 n = std::min<u64>(64, total - done);
        if (!rsrc.read(dirOffset + 16 + done * 8, std::span<u8>(chunk.data(), n * 8)))
            return false;
        for (u64 i = 0; i < n; ++i)
            if (visit(DirEntry{le32(chunk.data() + i * 8), le32(chunk.data() + i * 8 + 4)}))
                return true;
        done += n;
    }
    return true;
}

// The directories on the way from the root to a resource, so that no directory is
// entered twice: a directory that points back to itself or up its own path ends the walk.
class DirPath {
public:
    bool enter(u32 offset)
    {
        if (m_depth == m_offsets.size() || std::find(m_offsets.begin(), m_offsets.begin() + m_depth, offset) !=
                                               m_offsets.begin() + m_depth)
            return false;
        m_offsets[m_depth++] = offset;
        return true;
    }

private:
    std::array<u32, 3> m_offsets{};
    std::size_t m_depth = 0;
};

std::optional<DirEntry> findNumbered(const ByteSource& rsrc, u32 dirOffset, u32 id)
{
    std::optional<DirEntry> found;
    const bool ok = forEachEntry(rsrc, dirOffset, [&](const DirEntry& e) {
        if (e.named() || e.name != id)
            return false;
        found = e;
        return true;
    });
    return ok ? found : std::nullopt;
}

// Named entries come before numbered ones; of numbered ones the lowest number is first.
std::optional<DirEntry> firstInOrder(const ByteSource& rsrc, u32 dirOffset)
{
    std::optional<DirEntry> first;
    const bool ok = forEachEntry(rsrc, dirOffset, [&](const DirEntry& e) {
        if (e.named()) {
            first = e;
            return true;
        }
        if (!first || e.name < first->name)
            first = e;
        return false;
    });
    return ok ? first : std::nullopt;
}

struct PeFile {
    const ByteSource& file;
    std::array<u8, kMaxSections * 40> sectionTable{};
    u64 sectionCount = 0;
    u32 resourceRva = 0;

    // The file offset of rva and how many file bytes its section holds from there.
    bool map(u32 rva, u64& offset, u64& available) const
    {
        for (u64 i = 0; i < sectionCount; ++i) {
            const u8* s = sectionTable.data() + i * 40;
            const u32 va = le32(s + 12), rawSize = le32(s + 16), rawOffset = le32(s + 20);
            if (rva >= va && u64(rva) - va < rawSize) {
                offset = u64(rawOffset) + (rva - va);
                available = u64(rawSize) - (rva - va);
                return true;
            }
        }
        return false;
    }

    bool load(u64 peOffset)
    {
        Record<24> head; // signature and file header
        if (!head.load(file, peOffset) || head.d<0>() != 0x00004550u)
            return false;
        sectionCount = head.w<6>();
        const u64 optionalSize = head.w<20>();
        const u64 optionalOffset = peOffset + 24;
        Record<2> magic;
        if (!magic.load(file, optionalOffset))
            return false;
        u64 countAt = 0, directoriesAt = 0;
        if (magic.w<0>() == 0x10B) { // PE32
            countAt = 92;
            directoriesAt = 96;
        } else if (magic.w<0>() == 0x20B) { // PE32+
            countAt = 108;
            directoriesAt = 112;
        } else {
            return false;
        }
        Record<4> count;
        Record<8> resources; // data directory 2: the resource table
        if (optionalSize < directoriesAt + 3 * 8 || !count.load(file, optionalOffset + countAt) ||
            count.d<0>() < 3 || !resources.load(file, optionalOffset + directoriesAt + 2 * 8))
            return false;
        resourceRva = resources.d<0>();
        if (resourceRva == 0 || resources.d<4>() == 0 || sectionCount == 0 || sectionCount > kMaxSections)
            return false;
        return file.read(optionalOffset + optionalSize, std::span<u8>(sectionTable.data(), sectionCount * 40));
    }

    // The data of the first language of a resource whose name entry is given.
    bool resourceData(const ByteSource& rsrc, DirPath& path, const DirEntry& name, u64& offset, u64& size) const
    {
        if (!name.isDirectory() || !path.enter(name.offset()))
            return false;
        std::optional<DirEntry> language;
        if (!forEachEntry(rsrc, name.offset(), [&](const DirEntry& e) {
                language = e;
                return true;
            }) ||
            !language || language->isDirectory())
            return false;
        Record<16> entry; // data RVA, size, code page, reserved
        if (!entry.load(rsrc, language->offset()))
            return false;
        u64 available = 0;
        size = entry.d<4>();
        return map(entry.d<0>(), offset, available) && size <= available;
    }

    IconImage firstIcon(int sizePx) const
    {
        u64 rsrcOffset = 0, rsrcSize = 0;
        if (!map(resourceRva, rsrcOffset, rsrcSize))
            return {};
        const Window rsrc(file, rsrcOffset, rsrcSize);

        DirPath groupPath;
        groupPath.enter(0);
        const std::optional<DirEntry> groupType = findNumbered(rsrc, 0, kRtGroupIcon);
        if (!groupType || !groupType->isDirectory() || !groupPath.enter(groupType->offset()))
            return {};
        const std::optional<DirEntry> group = firstInOrder(rsrc, groupType->offset());
        u64 groupOffset = 0, groupSize = 0;
        if (!group || !resourceData(rsrc, groupPath, *group, groupOffset, groupSize))
            return {};
        const std::optional<DirImage> image = chooseImage(Window(file, groupOffset, groupSize), true, sizePx);
        if (!image)
            return {};

        DirPath iconPath;
        iconPath.enter(0);
        const std::optional<DirEntry> iconType = findNumbered(rsrc, 0, kRtIcon);
        if (!iconType || !iconType->isDirectory() || !iconPath.enter(iconType->offset()))
            return {};
        const std::optional<DirEntry> icon = findNumbered(rsrc, iconType->offset(), image->ref);
        u64 iconOffset = 0, iconSize = 0;
        if (!icon || !resourceData(rsrc, iconPath, *icon, iconOffset, iconSize))
            return {};
        return decodeImage(file, iconOffset, iconSize);
    }
};

IconImage fromPe(const ByteSource& file, u64 peOffset, int sizePx)
{
    PeFile pe{file};
    if (!pe.load(peOffset))
        return {};
    return pe.firstIcon(sizePx);
}

// ---- NE -----------------------------------------------------------------------------

struct NeResources {
    u64 at = 0; // the first 12-byte resource entry of the type
    u64 count = 0;
};

IconImage fromNe(const ByteSource& file, u64 neOffset, int sizePx)
{
    Record<0x40> head;
    if (!head.load(file, neOffset) || head.w<0>() != 0x454E)
        return {};
    if (head.w<0x24>() == head.w<0x26>()) // resource table empty: the resident names follow at once
        return {};
    const u64 table = neOffset + head.w<0x24>();
    Record<2> shiftField;
    if (!shiftField.load(file, table) || shiftField.w<0>() > kMaxNeAlignShift)
        return {};
    const unsigned shift = shiftField.w<0>();

    // The type list: (type id, count, reserved) then count entries, ended by type id 0.
    std::optional<NeResources> groups, icons;
    u64 at = table + 2;
    for (int types = 0;; ++types) {
        Record<8> type;
        if (types == kMaxNeTypes || !type.load(file, at) || type.w<0>() == 0)
            break;
        const NeResources list{at + 8, type.w<2>()};
        if (!inRange(file, list.at, list.count * 12))
            return {};
        if (type.w<0>() == (0x8000 | kRtGroupIcon) && !groups)
            groups = list;
        if (type.w<0>() == (0x8000 | kRtIcon) && !icons)
            icons = list;
        if (groups && icons)
            break;
        at = list.at + list.count * 12;
    }
    if (!groups || !icons)
        return {};

    // Each entry: offset and length in (1 << shift) units, flags, id (high bit: a number), reserved.
    const auto entryAt = [&](const NeResources& list, u64 i, Record<12>& e) { return e.load(file, list.at + i * 12); };
    std::optional<Record<12>> group;
    for (u64 i = 0; i < groups->count; ++i) {
        Record<12> e;
        if (!entryAt(*groups, i, e))
            return {};
        if (!(e.w<6>() & 0x8000)) { // named
            group = e;
            break;
        }
        if (!group || e.w<6>() < group->w<6>())
            group = e;
    }
    if (!group)
        return {};
    const std::optional<DirImage> image =
        chooseImage(Window(file, u64(group->w<0>()) << shift, u64(group->w<2>()) << shift), true, sizePx);
    if (!image || image->ref > 0x7FFF)
        return {};
    for (u64 i = 0; i < icons->count; ++i) {
        Record<12> e;
        if (!entryAt(*icons, i, e))
            return {};
        if (e.w<6>() != (0x8000 | image->ref))
            continue;
        u64 size = u64(e.w<2>()) << shift;
        if (image->bytes != 0 && image->bytes < size) // the stored length is rounded up to the unit
            size = image->bytes;
        return decodeImage(file, u64(e.w<0>()) << shift, size);
    }
    return {};
}

// ---- files --------------------------------------------------------------------------

IconImage fromExecutable(const ByteSource& file, int sizePx)
{
    Record<0x40> dos;
    if (!dos.load(file, 0))
        return {};
    const u64 header = dos.d<0x3C>();
    Record<2> signature;
    if (!signature.load(file, header))
        return {};
    if (signature.w<0>() == 0x4550) // "PE"
        return fromPe(file, header, sizePx);
    if (signature.w<0>() == 0x454E) // "NE"
        return fromNe(file, header, sizePx);
    return {}; // a DOS program, or a kind of executable without icons of this form
}

} // namespace

IconImage firstIcon(const ByteSource& source, int sizePx) noexcept
{
    try {
        const int size = std::clamp(sizePx, 1, kMaxSide);
        Record<4> magic;
        if (!magic.load(source, 0))
            return {};
        if (magic.w<0>() == 0x5A4D) // "MZ"
            return fromExecutable(source, size);
        if (magic.d<0>() == 0x00010000u) // ICO: reserved 0, type 1
            return fromIco(source, size);
        return {};
    } catch (...) { // only allocation can fail here
        return {};
    }
}

IconImage firstIcon(const char* path, int sizePx) noexcept
{
    const std::unique_ptr<FileSource> file = FileSource::open(path);
    if (!file)
        return {};
    return firstIcon(*file, sizePx);
}

} // namespace iconreader
