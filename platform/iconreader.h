#pragma once

// Reads the first icon of ICO, PE and NE files from bytes; no Qt here.
namespace iconreader {
} // namespace iconreader
