#pragma once

#include <QList>
#include <QRect>

// Whether the bar's place may be saved: only once the window manager has mapped
// the window and said where its frame is (before that the place is only the one
// asked for, which a compositor may not give), and only while some of the frame
// is on a screen, so that a place the bar never really had is never written back.
bool PlaceWorthSaving(bool placed, const QRect& frame, const QList<QRect>& screens);
