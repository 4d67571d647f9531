#pragma once

#include <QList>

// How an installed icon of a given size is made from the pixel art: which
// picture, scaled up by a whole factor (each pixel a square block, so it stays
// crisp), and how far in from the top-left corner it is drawn on a transparent
// square of the size.
struct IconPlan {
    int art = 0;    // side of the picture used, in pixels
    int factor = 0; // whole scale factor
    int inset = 0;  // transparent margin on the top and left
};

// The largest picture that fills the size exactly by a whole factor; where none
// does, the largest that fits, at the largest whole factor, centred (rounding
// the margin down). arts are the sides of the pictures there are.
inline IconPlan PlanIcon(int size, const QList<int>& arts)
{
    IconPlan exact;
    IconPlan fitting;
    for (const int art : arts) {
        if (art <= 0 || art > size)
            continue;
        if (size % art == 0 && art > exact.art)
            exact = {art, size / art, 0};
        if (art > fitting.art)
            fitting = {art, size / art, (size - size / art * art) / 2};
    }
    return exact.art ? exact : fitting;
}
