// Feeds arbitrary bytes to the icon reader through the entry point the program uses.
#include "iconreader/iconreader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The requested size steers which image is chosen; the program asks for 32 and,
    // on denser screens, more.
    static constexpr int sizes[4] = {32, 16, 48, 256};
    const iconreader::MemorySource source(std::span<const std::uint8_t>(data, size));
    const iconreader::Result result = iconreader::firstIcon(source, sizes[size % 4]);
    const iconreader::IconImage& icon = result.image;

    // What the caller relies on: sizes within the cap and buffers that match them.
    using Kind = iconreader::IconImage::Kind;
    const auto pixels = static_cast<std::uint64_t>(icon.width) * static_cast<std::uint64_t>(icon.height);
    if (icon.kind != Kind::None && (icon.width < 1 || icon.height < 1 || pixels * 4 > iconreader::kMaxImageBytes))
        __builtin_trap();
    if (icon.kind == Kind::Pixels && icon.pixels.size() != pixels)
        __builtin_trap();
    if (icon.kind == Kind::Png && (icon.png.empty() || icon.png.size() > iconreader::kMaxImageBytes))
        __builtin_trap();
    if (icon.kind == Kind::None && (!icon.pixels.empty() || !icon.png.empty()))
        __builtin_trap();
    // A reason exactly when there is no image.
    if ((result.failure == iconreader::Failure::None) != (icon.kind != Kind::None))
        __builtin_trap();
    return 0;
}
