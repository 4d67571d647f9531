#pragma once

#include <QStringView>

// What the ending of a file's name says the file is, from the one table that
// both the slot rules and the launch read.
enum class Ending {
    None,           // none of the table
    WindowsProgram, // exe: shown with its own first icon; a slot starts it
    DosProgram,     // com, bat: shown with the stock picture of a program; a slot starts it,
                    // through wine where it may not be executed here
    ProgramInfo,    // pif: shown with the stock picture of a program; a slot refuses it
};

struct FileEnding {
    const char16_t* lower;
    const char16_t* upper;
    Ending is;
};
inline constexpr FileEnding kFileEndings[] = {
    {u"exe", u"EXE", Ending::WindowsProgram},
    {u"com", u"COM", Ending::DosProgram},
    {u"bat", u"BAT", Ending::DosProgram},
    {u"pif", u"PIF", Ending::ProgramInfo},
};

// The ending that text is, exactly and case-sensitively: only the
// all-lower-case and all-upper-case forms of the table count ("Exe" is none).
inline Ending ExactEnding(QStringView text)
{
    for (const FileEnding& ending : kFileEndings) {
        if (text == QStringView(ending.lower) || text == QStringView(ending.upper))
            return ending.is;
    }
    return Ending::None;
}

// The ending that text is, in any letter case.
inline Ending AnyCaseEnding(QStringView text)
{
    for (const FileEnding& ending : kFileEndings) {
        if (text.compare(QStringView(ending.lower), Qt::CaseInsensitive) == 0)
            return ending.is;
    }
    return Ending::None;
}
