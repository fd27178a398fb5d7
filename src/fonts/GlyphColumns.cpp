// A fallback glyph fitted to the default font's columns.

#include "GlyphColumns.h"

#include <algorithm>
#include <cmath>

void fitColumns(GlyphImage& image, int columns, float column)
{
    if (columns > 0) {
        const float fitted = static_cast<float>(columns) * column;
        image.left += static_cast<int>(std::lround((fitted - image.advance) / 2.0f));
        image.advance = fitted;
        return;
    }
    // A font that gives the mark an advance of its own draws it after that advance, over the
    // cell it would take; one that gives it none draws it from the pen, after the letter.
    image.left -= static_cast<int>(std::lround(std::max(0.0f, image.advance)));
    image.advance = 0.0f;
    // Where that does not put the ink's middle over the letter's cell, from -column to 0, the
    // ink goes to the middle of that cell.
    const float middle = static_cast<float>(image.left) + static_cast<float>(image.width) / 2.0f;
    if (middle < -column || middle > 0.0f)
        image.left =
            static_cast<int>(std::lround(-(column + static_cast<float>(image.width)) / 2.0f));
}
