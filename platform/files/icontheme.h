#pragma once

#include <QString>
#include <QStringList>

// Where icon themes are looked for: the toolkit's own settings, so that a name
// finds the file the toolkit's theme icons would show.
struct IconThemePlaces {
    QStringList searchPaths; // folders holding themes, in order
    QString theme;           // the user's theme
    QString fallbackTheme;   // the theme for names the user's theme lacks ("" for none)
    QStringList loosePaths;  // folders of pictures outside any theme
};

// The file the icon themes give for name at sizePx: the user's theme, the
// themes it inherits, hicolor, then a name shortened at its last dash in the
// same order, then loose pictures; "" for none. Only folders are listed and
// names tested; the themes' index files are read as regular files alone, so a
// named pipe or a device in a theme is never opened.
QString findThemeIconFile(const IconThemePlaces& places, const QString& name, int sizePx);
