#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// Whether the bar's place may be saved: only once the window manager has mapped
// the window and said where its frame is (before that the place is only the one
// asked for, which a compositor may not give), and only while some of the frame
// is on a screen, so that a place the bar never really had is never written back.
bool PlaceWorthSaving(bool placed, const QRect& frame, const QList<QRect>& screens);

// Where the bar's frame belongs: where it is while any of it lies on a screen
// (a place half off the edge was chosen by someone); else, so that the bar
// cannot be lost off every screen (one unplugged, a resolution lowered), the
// nearest point that puts it wholly inside the available area (the screen less
// its panels) of the screen nearest to it. `available` runs parallel to
// `screens`; a frame larger than an area keeps its top-left corner in it.
QPoint PlaceOnSomeScreen(const QRect& frame, const QList<QRect>& screens, const QList<QRect>& available);
// The second half of that alone: the frame wholly inside the nearest screen's available area.
QPoint FitOnNearestScreen(const QRect& frame, const QList<QRect>& screens, const QList<QRect>& available);
// Where the bar's frame belongs once the screens have changed from `before` to
// `screens`: a frame that was wholly on one screen and is no longer (a screen
// shrank or went, and the window manager may have pushed the bar against the
// new edge) goes wholly into the nearest screen's available area; any other is
// placed as PlaceOnSomeScreen places it, so a place chosen half off an edge stays.
QPoint PlaceAfterScreensChange(const QRect& frame, const QList<QRect>& before, const QList<QRect>& screens,
                               const QList<QRect>& available);
