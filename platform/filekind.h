#pragma once

// What a file is, as far as starting it goes.
enum class FileKind {
    Other,         // a document, a folder, a device, a file without the execute permission
    Missing,       // nothing by that name
    NativeProgram, // a regular file the user may execute that begins with "\x7fELF" or "#!"
    DesktopEntry,  // a valid desktop entry of Type=Application that is not hidden
};
