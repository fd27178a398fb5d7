#pragma once

#include "FontFace.h"

// Makes a fallback glyph as wide as the columns its character takes in the default font's
// columns of `column` pixels, its ink centred in them, so that the text field's columns stay
// aligned and a click lands on the glyph drawn there. A combining mark takes none and is drawn
// over the cell of the character before it, where the font's own offsets put it there, else
// centred over that cell.
void fitColumns(GlyphImage& image, int columns, float column);
