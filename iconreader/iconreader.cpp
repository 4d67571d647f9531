#include "iconreader/iconreader.h"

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

MemorySource::MemorySource(std::span<const std::uint8_t> bytes)
    : ByteSource(bytes.size())
    , m_bytes(bytes)
{
}

bool MemorySource::readChecked(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    std::memcpy(out.data(), m_bytes.data() + offset, out.size());
    return true;
}

std::unique_ptr<FileSource> FileSource::open(const char* path, Failure* why) noexcept
{
    Failure ignored = Failure::None;
    Failure& failure = why ? *why : ignored;
    failure = Failure::CannotOpen;
    if (!path)
        return nullptr;
    // Only a regular file is opened: opening a named pipe, even without waiting,
    // would release a writer that waits in open(). O_NONBLOCK keeps a file
    // swapped in after the stat from waiting; the fstat below refuses it.
    struct stat st { };
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        failure = Failure::NotAFile;
        return nullptr;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode) || st.st_size < 0) {
        if (known && !S_ISREG(st.st_mode))
            failure = Failure::NotAFile;
        ::close(fd);
        return nullptr;
    }
    FileSource* source = new (std::nothrow) FileSource(fd, static_cast<std::uint64_t>(st.st_size));
    if (!source) {
        failure = Failure::OutOfMemory;
        ::close(fd);
        return nullptr;
    }
    failure = Failure::None;
    return std::unique_ptr<FileSource>(source);
}

FileSource::FileSource(int fd, std::uint64_t size)
    : ByteSource(size)
    , m_fd(fd)
{
}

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
constexpr u64 kMaxImages = 256;           // images looked at in one icon directory or group
constexpr int kMaxNeTypes = 1024;         // resource types walked in an NE resource table
constexpr unsigned kMaxNeAlignShift = 31; // offsets are 16-bit units shifted left by this
constexpr u64 kMaxSections = 96;          // the most sections the Windows loader accepts

constexpr u16 kRtIcon = 3;
constexpr u16 kRtGroupIcon = 14;

Result fail(Failure failure) { return Result{{}, failure}; }
Result found(IconImage&& image) { return Result{std::move(image), Failure::None}; }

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

// The bytes [base, base + size) of another source, cut to what that source holds.
class ByteRange final : public ByteSource {
public:
    ByteRange(const ByteSource& parent, u64 base, u64 size)
        : ByteSource(base <= parent.size() ? std::min(size, parent.size() - base) : 0)
        , m_parent(parent)
        , m_base(base)
    {
    }

private:
    bool readChecked(u64 offset, std::span<u8> out) const override { return m_parent.read(m_base + offset, out); }
    const ByteSource& m_parent;
    u64 m_base;
};

// None when an image of width x height pixels may be decoded; zero names the failure of
// a side of no pixels, which depends on the format.
Failure checkSize(u64 width, u64 height, Failure zero)
{
    if (width < 1 || height < 1)
        return zero;
    if (width > kMaxSide || height > kMaxSide || width * height * 4 > kMaxImageBytes)
        return Failure::TooLarge;
    return Failure::None;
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
std::optional<DirImage> chooseImage(const ByteSource& s, bool group, int sizePx, Failure& why)
{
    Record<6> head;
    if (!head.load(s, 0)) {
        why = Failure::Truncated;
        return std::nullopt;
    }
    if (head.w<0>() != 0 || head.w<2>() != 1) {
        why = Failure::BadDirectory;
        return std::nullopt;
    }
    const u64 count = std::min<u64>(head.w<4>(), kMaxImages);
    const u64 entrySize = group ? 14 : 16;
    std::array<u8, kMaxImages * 16> table{};
    if (!s.read(6, std::span<u8>(table.data(), count * entrySize))) {
        why = Failure::Truncated;
        return std::nullopt;
    }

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
        const long long distance = std::llabs(static_cast<long long>(image.width) - sizePx)
            + std::llabs(static_cast<long long>(image.height) - sizePx);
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
    if (!best)
        why = Failure::NoImages;
    return best;
}

// ---- decoding an image --------------------------------------------------------------

// The PNG header chunk follows the signature: length 13, "IHDR", width, height, ...
// The image takes the bytes over.
Result decodePng(std::vector<u8>&& d)
{
    if (d.size() < 33)
        return fail(Failure::Truncated);
    if (be32(d.data() + 8) != 13 || std::memcmp(d.data() + 12, "IHDR", 4) != 0)
        return fail(Failure::BadPng);
    const u32 width = be32(d.data() + 16), height = be32(d.data() + 20);
    if (const Failure size = checkSize(width, height, Failure::BadPng); size != Failure::None)
        return fail(size);
    IconImage out;
    out.kind = IconImage::Kind::Png;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.png = std::move(d);
    return found(std::move(out));
}

// A device-independent bitmap as icons store it: the header with twice the image's
// height, the palette, the colour (XOR) rows and the 1-bit AND mask, both bottom-up.
Result decodeDib(std::span<const u8> d)
{
    if (d.size() < 40)
        return fail(Failure::Truncated);
    const u32 headerSize = le32(d.data());
    const auto width = static_cast<std::int32_t>(le32(d.data() + 4));
    const auto doubleHeight = static_cast<std::int32_t>(le32(d.data() + 8));
    const u16 bpp = le16(d.data() + 14);
    const u32 compression = le32(d.data() + 16);
    const u32 coloursUsed = le32(d.data() + 32);
    if (headerSize < 40 || headerSize > d.size() || width <= 0 || doubleHeight <= 0)
        return fail(Failure::BadBitmap);
    if (compression != 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return fail(Failure::UnsupportedBitmap);
    const u64 w = u64(width), h = u64(doubleHeight / 2);
    if (const Failure size = checkSize(w, h, Failure::BadBitmap); size != Failure::None)
        return fail(size);
    const u64 colours = bpp <= 8 && coloursUsed == 0 ? (u64(1) << bpp) : coloursUsed;
    if (colours > 256)
        return fail(Failure::BadBitmap);
    const u64 xorStride = (w * bpp + 31) / 32 * 4;
    const u64 andStride = (w + 31) / 32 * 4;
    const u64 xorAt = headerSize + colours * 4;
    const u64 andAt = xorAt + xorStride * h;
    if (andAt + andStride * h > d.size())
        return fail(Failure::Truncated);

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
            case 1:
                line[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                line[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
                break;
            case 8:
                line[x] = palette[row[x]];
                break;
            case 24:
                line[x] = 0xFF000000u | (u32(row[3 * x + 2]) << 16) | (u32(row[3 * x + 1]) << 8) | u32(row[3 * x]);
                break;
            default:
                line[x] = (u32(row[4 * x + 3]) << 24) | (u32(row[4 * x + 2]) << 16) | (u32(row[4 * x + 1]) << 8)
                    | u32(row[4 * x]);
                anyAlpha = anyAlpha || row[4 * x + 3] != 0;
            }
        }
    }
    // A 32-bit image with an alpha channel carries its own transparency; any other
    // image (and a 32-bit one whose alpha is all zero) takes it from the mask.
    if (bpp == 32 && anyAlpha)
        return found(std::move(out));
    for (u64 y = 0; y < h; ++y) {
        const u8* mask = d.data() + andAt + (h - 1 - y) * andStride;
        u32* line = out.pixels.data() + y * w;
        for (u64 x = 0; x < w; ++x)
            line[x] = (mask[x / 8] >> (7 - x % 8)) & 1 ? 0u : (line[x] | 0xFF000000u);
    }
    return found(std::move(out));
}

// An image of no bytes is left to the bitmap decoder, which finds it too short.
Result decodeImage(const ByteSource& s, u64 offset, u64 size)
{
    if (size > kMaxImageBytes)
        return fail(Failure::TooLarge);
    if (!inRange(s, offset, size))
        return fail(Failure::Truncated);
    std::vector<u8> bytes(size);
    if (!s.read(offset, bytes))
        return fail(Failure::Truncated);
    static constexpr u8 pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0)
        return decodePng(std::move(bytes));
    return decodeDib(bytes);
}

// ---- ICO ----------------------------------------------------------------------------

Result fromIco(const ByteSource& file, int sizePx)
{
    Failure why = Failure::None;
    const std::optional<DirImage> image = chooseImage(file, false, sizePx, why);
    if (!image)
        return fail(why);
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
        if (m_depth == m_offsets.size()
            || std::find(m_offsets.begin(), m_offsets.begin() + m_depth, offset) != m_offsets.begin() + m_depth)
            return false;
        m_offsets[m_depth++] = offset;
        return true;
    }

private:
    std::array<u32, 3> m_offsets{};
    std::size_t m_depth = 0;
};

// The numbered entry id of the directory at dirOffset; why says what failed when none.
std::optional<DirEntry> findNumbered(const ByteSource& rsrc, u32 dirOffset, u32 id, Failure missing, Failure& why)
{
    std::optional<DirEntry> entry;
    const bool ok = forEachEntry(rsrc, dirOffset, [&](const DirEntry& e) {
        if (e.named() || e.name != id)
            return false;
        entry = e;
        return true;
    });
    if (!entry) // the walk stops at the entry, so a failed read has not found it
        why = ok ? missing : Failure::Truncated;
    return entry;
}

// Named entries come before numbered ones; of numbered ones the lowest number is first.
std::optional<DirEntry> firstInOrder(const ByteSource& rsrc, u32 dirOffset, Failure missing, Failure& why)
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
    if (!ok) {
        why = Failure::Truncated;
        return std::nullopt;
    }
    if (!first)
        why = missing;
    return first;
}

// The type directory (icon groups or icons) of the root, entered on path.
std::optional<DirEntry> typeDirectory(const ByteSource& rsrc, DirPath& path, u16 type, Failure missing, Failure& why)
{
    const std::optional<DirEntry> entry = findNumbered(rsrc, 0, type, missing, why);
    if (!entry)
        return std::nullopt;
    if (!entry->isDirectory()) {
        why = Failure::BadResourceTree;
        return std::nullopt;
    }
    if (!path.enter(entry->offset())) {
        why = Failure::ResourceLoop;
        return std::nullopt;
    }
    return entry;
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

    Failure load(u64 peOffset)
    {
        Record<24> head; // signature and file header
        if (!head.load(file, peOffset))
            return Failure::Truncated;
        if (head.d<0>() != 0x00004550u)
            return Failure::BadExeHeader;
        sectionCount = head.w<6>();
        const u64 optionalSize = head.w<20>();
        const u64 optionalOffset = peOffset + 24;
        Record<2> magic;
        if (!magic.load(file, optionalOffset))
            return Failure::Truncated;
        u64 countAt = 0, directoriesAt = 0;
        if (magic.w<0>() == 0x10B) { // PE32
            countAt = 92;
            directoriesAt = 96;
        } else if (magic.w<0>() == 0x20B) { // PE32+
            countAt = 108;
            directoriesAt = 112;
        } else {
            return Failure::BadExeHeader;
        }
        if (optionalSize < directoriesAt + 3 * 8)
            return Failure::BadExeHeader;
        Record<4> count;
        Record<8> resources; // data directory 2: the resource table
        if (!count.load(file, optionalOffset + countAt))
            return Failure::Truncated;
        if (count.d<0>() < 3)
            return Failure::NoResources;
        if (!resources.load(file, optionalOffset + directoriesAt + 2 * 8))
            return Failure::Truncated;
        resourceRva = resources.d<0>();
        if (resourceRva == 0 || resources.d<4>() == 0)
            return Failure::NoResources;
        if (sectionCount == 0 || sectionCount > kMaxSections)
            return Failure::BadSections;
        if (!file.read(optionalOffset + optionalSize, std::span<u8>(sectionTable.data(), sectionCount * 40)))
            return Failure::Truncated;
        return Failure::None;
    }

    // The data of the first language of a resource whose name entry is given.
    Failure resourceData(const ByteSource& rsrc, DirPath& path, const DirEntry& name, u64& offset, u64& size) const
    {
        if (!name.isDirectory())
            return Failure::BadResourceTree;
        if (!path.enter(name.offset()))
            return Failure::ResourceLoop;
        std::optional<DirEntry> language;
        if (!forEachEntry(rsrc, name.offset(), [&](const DirEntry& e) {
                language = e;
                return true;
            }))
            return Failure::Truncated;
        if (!language || language->isDirectory())
            return Failure::BadResourceTree;
        Record<16> entry; // data RVA, size, code page, reserved
        if (!entry.load(rsrc, language->offset()))
            return Failure::Truncated;
        u64 available = 0;
        size = entry.d<4>();
        if (!map(entry.d<0>(), offset, available))
            return Failure::Unmapped;
        return size <= available ? Failure::None : Failure::Truncated;
    }

    Result firstIcon(int sizePx) const
    {
        u64 rsrcOffset = 0, rsrcSize = 0;
        if (!map(resourceRva, rsrcOffset, rsrcSize))
            return fail(Failure::Unmapped);
        const ByteRange rsrc(file, rsrcOffset, rsrcSize);
        Failure why = Failure::None;

        DirPath groupPath;
        groupPath.enter(0);
        const std::optional<DirEntry> groupType = typeDirectory(rsrc, groupPath, kRtGroupIcon, Failure::NoIconGroup,
                                                                why);
        if (!groupType)
            return fail(why);
        const std::optional<DirEntry> group = firstInOrder(rsrc, groupType->offset(), Failure::NoIconGroup, why);
        if (!group)
            return fail(why);
        u64 groupOffset = 0, groupSize = 0;
        if ((why = resourceData(rsrc, groupPath, *group, groupOffset, groupSize)) != Failure::None)
            return fail(why);
        const std::optional<DirImage> image = chooseImage(ByteRange(file, groupOffset, groupSize), true, sizePx, why);
        if (!image)
            return fail(why);

        DirPath iconPath;
        iconPath.enter(0);
        const std::optional<DirEntry> iconType = typeDirectory(rsrc, iconPath, kRtIcon, Failure::MissingIcon, why);
        if (!iconType)
            return fail(why);
        const std::optional<DirEntry> icon = findNumbered(rsrc, iconType->offset(), image->ref, Failure::MissingIcon,
                                                          why);
        if (!icon)
            return fail(why);
        u64 iconOffset = 0, iconSize = 0;
        if ((why = resourceData(rsrc, iconPath, *icon, iconOffset, iconSize)) != Failure::None)
            return fail(why);
        return decodeImage(file, iconOffset, iconSize);
    }
};

Result fromPe(const ByteSource& file, u64 peOffset, int sizePx)
{
    PeFile pe{file};
    if (const Failure why = pe.load(peOffset); why != Failure::None)
        return fail(why);
    return pe.firstIcon(sizePx);
}

// ---- NE -----------------------------------------------------------------------------

struct NeResources {
    u64 at = 0; // the first 12-byte resource entry of the type
    u64 count = 0;
};

Result fromNe(const ByteSource& file, u64 neOffset, int sizePx)
{
    Record<0x40> head; // its signature has been checked
    if (!head.load(file, neOffset))
        return fail(Failure::Truncated);
    if (head.w<0x24>() == head.w<0x26>()) // resource table empty: the resident names follow at once
        return fail(Failure::NoResources);
    const u64 table = neOffset + head.w<0x24>();
    Record<2> shiftField;
    if (!shiftField.load(file, table))
        return fail(Failure::Truncated);
    if (shiftField.w<0>() > kMaxNeAlignShift)
        return fail(Failure::BadExeHeader);
    const unsigned shift = shiftField.w<0>();

    // The type list: (type id, count, reserved) then count entries, ended by type id 0.
    std::optional<NeResources> groups, icons;
    u64 at = table + 2;
    for (int types = 0; types < kMaxNeTypes; ++types) {
        Record<8> type;
        if (!type.load(file, at))
            return fail(Failure::Truncated);
        if (type.w<0>() == 0)
            break;
        const NeResources list{at + 8, type.w<2>()};
        if (!inRange(file, list.at, list.count * 12))
            return fail(Failure::Truncated);
        if (type.w<0>() == (0x8000 | kRtGroupIcon) && !groups)
            groups = list;
        if (type.w<0>() == (0x8000 | kRtIcon) && !icons)
            icons = list;
        if (groups && icons)
            break;
        at = list.at + list.count * 12;
    }
    if (!groups)
        return fail(Failure::NoIconGroup);
    if (!icons)
        return fail(Failure::MissingIcon);

    // Each entry: offset and length in (1 << shift) units, flags, id (high bit: a number), reserved.
    const auto entryAt = [&](const NeResources& list, u64 i, Record<12>& e) { return e.load(file, list.at + i * 12); };
    std::optional<Record<12>> group;
    for (u64 i = 0; i < groups->count; ++i) {
        Record<12> e;
        if (!entryAt(*groups, i, e))
            return fail(Failure::Truncated);
        if (!(e.w<6>() & 0x8000)) { // named
            group = e;
            break;
        }
        if (!group || e.w<6>() < group->w<6>())
            group = e;
    }
    if (!group)
        return fail(Failure::NoIconGroup);
    Failure why = Failure::None;
    const std::optional<DirImage> image =
        chooseImage(ByteRange(file, u64(group->w<0>()) << shift, u64(group->w<2>()) << shift), true, sizePx, why);
    if (!image)
        return fail(why);
    if (image->ref > 0x7FFF) // NE numbers resources with the high bit set, so no icon has this id
        return fail(Failure::MissingIcon);
    for (u64 i = 0; i < icons->count; ++i) {
        Record<12> e;
        if (!entryAt(*icons, i, e))
            return fail(Failure::Truncated);
        if (e.w<6>() != (0x8000 | image->ref))
            continue;
        u64 size = u64(e.w<2>()) << shift;
        if (image->bytes != 0 && image->bytes < size) // the stored length is rounded up to the unit
            size = image->bytes;
        return decodeImage(file, u64(e.w<0>()) << shift, size);
    }
    return fail(Failure::MissingIcon);
}

// ---- files --------------------------------------------------------------------------

Result fromExecutable(const ByteSource& file, int sizePx)
{
    Record<0x40> dos;
    if (!dos.load(file, 0))
        return fail(Failure::Truncated);
    const u64 header = dos.d<0x3C>();
    Record<2> signature;
    if (!signature.load(file, header))
        return fail(Failure::Truncated);
    if (signature.w<0>() == 0x4550) // "PE"
        return fromPe(file, header, sizePx);
    if (signature.w<0>() == 0x454E) // "NE"
        return fromNe(file, header, sizePx);
    return fail(Failure::UnknownFormat); // a DOS program, or a kind of executable without icons of this form
}

} // namespace

const char* describe(Failure failure) noexcept
{
    switch (failure) {
    case Failure::None:
        return "an icon was found";
    case Failure::CannotOpen:
        return "the file cannot be opened";
    case Failure::NotAFile:
        return "not a regular file";
    case Failure::UnknownFormat:
        return "neither an icon file nor a PE or NE executable";
    case Failure::Truncated:
        return "a structure runs past the end of the file";
    case Failure::BadExeHeader:
        return "a damaged PE or NE header";
    case Failure::NoResources:
        return "no resource table";
    case Failure::BadSections:
        return "no sections, or too many";
    case Failure::Unmapped:
        return "an address outside every section";
    case Failure::NoIconGroup:
        return "no icon group";
    case Failure::MissingIcon:
        return "the group's image is not among the icons";
    case Failure::BadResourceTree:
        return "a damaged resource directory";
    case Failure::ResourceLoop:
        return "a resource directory that loops";
    case Failure::BadDirectory:
        return "a damaged icon directory";
    case Failure::NoImages:
        return "an icon directory without images";
    case Failure::TooLarge:
        return "an image over the size cap";
    case Failure::BadBitmap:
        return "a damaged bitmap header";
    case Failure::UnsupportedBitmap:
        return "a compressed bitmap or an unsupported depth";
    case Failure::BadPng:
        return "a damaged PNG header";
    case Failure::OutOfMemory:
        return "out of memory";
    }
    return "unknown";
}

Result firstIcon(const ByteSource& source, int sizePx) noexcept
{
    try {
        const int size = std::clamp(sizePx, 1, kMaxSide);
        Record<4> magic;
        if (!magic.load(source, 0))
            return fail(Failure::Truncated);
        if (magic.w<0>() == 0x5A4D) // "MZ"
            return fromExecutable(source, size);
        if (magic.d<0>() == 0x00010000u) // ICO: reserved 0, type 1
            return fromIco(source, size);
        return fail(Failure::UnknownFormat);
    } catch (...) { // only allocation can fail here
        return fail(Failure::OutOfMemory);
    }
}

Result firstIcon(const char* path, int sizePx) noexcept
{
    Failure why = Failure::None;
    const std::unique_ptr<FileSource> file = FileSource::open(path, &why);
    if (!file)
        return fail(why);
    return firstIcon(*file, sizePx);
}

} // namespace iconreader
