#pragma once

#include <QString>
#include <QStringView>

// The application name is written in two forms at different call sites; the
// store folds ASCII case, so both reach the same values.
inline const QString kAppName = QStringLiteral("Kestavor40");
inline const QString kAppNameUpper = QStringLiteral("KESTAVOR40");
inline const QString kSection = QStringLiteral("設定");

inline const QString kKeyX = QStringLiteral("X");
inline const QString kKeyY = QStringLiteral("Y");
inline const QString kKeyX2 = QStringLiteral("X2");
inline const QString kKeyY2 = QStringLiteral("Y2");
inline const QString kKeyOnTop = QStringLiteral("常に手前");
inline const QString kKeyCount = QStringLiteral("ｽｲｯﾁ数");

// "7" for slot 7.
QString SlotKey(int n);
// "Icon7" for slot 7.
QString IconKey(int n);
