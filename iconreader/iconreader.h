#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Reads the first icon of ICO, PE (EXE, DLL) and NE files from untrusted bytes; no Qt here.
// Nothing here throws: every failure is an empty image and the reason for it.
namespace iconreader {

// Largest image the reader copies or decodes: the stored bytes, and the decoded pixels.
inline constexpr std::uint64_t kMaxImageBytes = 1u << 20;

// Why the reader gave no image: the first check the file failed.
enum class Failure : std::uint8_t {
    None,              // an image was found
    CannotOpen,        // the file is missing or may not be read
    NotAFile,          // a folder, device, pipe or socket
    UnknownFormat,     // neither an icon file nor a PE or NE executable (text, ELF, DOS, LE ...)
    Truncated,         // something the reader needs runs past the end of the file or of its part
    BadExeHeader,      // a PE or NE header with a wrong signature, magic or size
    NoResources,       // an executable without a resource table
    BadSections,       // no section table, or more sections than the loader accepts
    Unmapped,          // an address no section holds
    NoIconGroup,       // no icon group among the resources
    MissingIcon,       // the image the group chose is not among the icon resources
    BadResourceTree,   // data where a directory belongs or the reverse, or a name without language
    ResourceLoop,      // a resource directory that leads back to itself or up its own path
    BadDirectory,      // an icon directory or group with a wrong reserved field or type
    NoImages,          // an icon directory or group that lists no image
    TooLarge,          // an image over the cap on stored bytes, side or pixels
    BadBitmap,         // a bitmap header with an impossible header size, width, height or palette
    UnsupportedBitmap, // a compressed bitmap, or a depth other than 1, 4, 8, 24 and 32 bits
    BadPng,            // a PNG without a proper header chunk, or of no width or height
    OutOfMemory,       // the memory for the image could not be had
};

// The reason in a few English words, for a developer's log.
const char* describe(Failure failure) noexcept;

// Bytes readable at any offset. Every read goes through read(), which refuses any
// range that is not wholly inside the source.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    std::uint64_t size() const { return m_size; }
    // Fills out with the bytes at offset; false, with nothing promised about out, when
    // the range is not inside the source or the underlying read fails.
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const;

protected:
    explicit ByteSource(std::uint64_t size)
        : m_size(size)
    {
    }

private:
    // Called only with a range already checked against size().
    virtual bool readChecked(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
    std::uint64_t m_size;
};

// A view of bytes in memory (the fuzz target and tests); the bytes must outlive it.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes);

private:
    bool readChecked(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    std::span<const std::uint8_t> m_bytes;
};

// A regular file read with pread at the offsets asked for, never as a whole.
class FileSource final : public ByteSource {
public:
    // Null for a missing, unreadable or non-regular file (folder, device, pipe); why,
    // when given, then says which.
    static std::unique_ptr<FileSource> open(const char* path, Failure* why = nullptr) noexcept;
    ~FileSource() override;

private:
    FileSource(int fd, std::uint64_t size);
    bool readChecked(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    int m_fd;
};

// The chosen image: decoded pixels for a stored bitmap, or the stored PNG bytes whose
// signature and header size have been checked (decoding them is left to the caller).
struct IconImage {
    enum class Kind { None, Pixels, Png };
    Kind kind = Kind::None;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // Pixels: width * height values 0xAARRGGBB, top row first, not premultiplied
    std::vector<std::uint8_t> png;     // Png: the image's stored bytes

    bool empty() const { return kind == Kind::None; }
};

// What the reader gives: the image, or an empty one and why.
struct Result {
    IconImage image;
    Failure failure = Failure::None; // None exactly when the image is not empty
};

// The image of the file's first icon that best fits sizePx square: the closest size
// (the larger of two equally close), then the most colours. For an ICO file the icon
// is the file; for PE and NE files it is the first icon group, named groups before
// numbered ones and numbers ascending, in its first language. Empty when there is none.
// sizePx is taken as 1 when smaller and as 1024 when larger.
Result firstIcon(const ByteSource& source, int sizePx) noexcept;
Result firstIcon(const char* path, int sizePx) noexcept;

} // namespace iconreader
