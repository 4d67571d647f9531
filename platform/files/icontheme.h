#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>

// Where icon themes are looked for: the toolkit's own settings, so that a name
// finds the file the toolkit's theme icons would show.
struct IconThemePlaces {
    QStringList searchPaths; // folders holding themes, in order
    QString theme;           // the user's theme
    QString fallbackTheme;   // the theme for names the user's theme lacks ("" for none)
    QStringList loosePaths;  // folders of pictures outside any theme
    bool operator==(const IconThemePlaces&) const = default;
};

// What the icon themes hold, learnt once and kept: each theme's index file,
// and which names each of its folders holds, from the theme's icon-theme.cache
// where a valid one is there, else from one listing of each folder; and the
// answer found for each name and size. A look-up at least kLookAgainMs after
// the last looks at the folders again (their modification times, and the
// caches'), and what changed is learnt anew, so an icon installed while the
// bar runs is found. Only folders are listed and regular files read: a named
// pipe or a device in a theme is never opened. Safe on any thread; no file is
// looked at under its lock, and a thread that waits on a file system holds no
// other look-up up for long.
class IconThemeIndex final {
public:
    // How often the folders are looked at again, at most.
    static constexpr qint64 kLookAgainMs = 2000;
    // The longest name (in UTF-8 bytes) that can name a picture in a folder:
    // a file name has at most 255 bytes, four of them the ending. A longer
    // name is shortened at its dashes straight to the first part that fits.
    static constexpr qsizetype kMaxNameBytes = 251;
    // The most answers kept; past it they are all dropped and found again.
    static constexpr int kMostAnswers = 2048;

    // Milliseconds from a steady clock; the default is the system's.
    using Clock = std::function<qint64()>;
    explicit IconThemeIndex(Clock clock = {});
    ~IconThemeIndex();
    IconThemeIndex(const IconThemeIndex&) = delete;
    IconThemeIndex& operator=(const IconThemeIndex&) = delete;

    // The file the icon themes give for name at sizePx: the user's theme, the
    // themes it inherits, hicolor, then a name shortened at its last dash in
    // the same order, then loose pictures; "" for none.
    QString find(const IconThemePlaces& places, const QString& name, int sizePx);
    // The first of folder/name + ending, in the order of the endings, that the
    // folder holds as a file ("" for none), from one listing of the folder kept
    // like a theme's.
    QString findInFolder(const QString& folder, const QString& name, std::initializer_list<const char*> endings);
    // The next look-up looks at the folders again, however soon it comes.
    void lookAgain();

    struct State;

private:
    std::unique_ptr<State> m;
};

// For tests: the same from a fresh index, everything read for this one look-up.
QString findThemeIconFile(const IconThemePlaces& places, const QString& name, int sizePx);
