#pragma once

#include <QFont>
#include <QString>

// The face the windows were designed with. Where it is missing, a font
// substitution made at start-up maps it to a proportional Japanese Gothic face.
inline const QString kDesignFace = QStringLiteral("ＭＳ Ｐゴシック");

inline QFont designFont(double pointSize, bool underline = false)
{
    QFont font(kDesignFace);
    font.setPointSizeF(pointSize);
    font.setUnderline(underline);
    return font;
}
