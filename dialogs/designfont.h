#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The face the windows' texts are sized for. Where it is missing, the font
// substitution made at start-up maps it to a proportional Japanese Gothic face;
// the second family keeps the texts proportional, and so within their places,
// should a window be made without that substitution.
inline const QString kDesignFace = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString kFallbackFace = QStringLiteral("IPAPGothic");

inline QFont designFont(double pointSize, bool underline = false)
{
    QFont font;
    font.setFamilies({kDesignFace, kFallbackFace});
    font.setPointSizeF(pointSize);
    font.setUnderline(underline);
    return font;
}
