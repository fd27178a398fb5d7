#pragma once

#include <memory>
#include <string>
#include <vector>

// One glyph drawn at a size: its pixels, where they lie from the pen on the baseline, and how far
// the pen moves on.
struct GlyphImage {
    int width = 0;
    int height = 0;
    // From the pen to the ink's left edge, and from the baseline up to its top edge, in pixels.
    int left = 0;
    int top = 0;
    float advance = 0.0f;
    // RGBA with straight alpha when the font gives the glyph its own colours; else one alpha byte
    // a pixel, to be drawn in the text's colour.
    bool colour = false;
    std::vector<unsigned char> pixels;
};

// One face of a font file on disk, drawn at any size. The file is mapped, not read: only the
// parts a glyph needs come into memory.
class FontFace {
public:
    // The face `index` of a TrueType or OpenType file (or collection); nullptr when it cannot be
    // drawn here.
    static std::unique_ptr<FontFace> open(const std::string& path, int index);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    bool hasGlyph(char32_t codepoint) const;
    // Whether its glyphs come in colours of their own.
    bool colour() const;
    // The glyph of `codepoint` with an em of `emPixels` pixels; false when the face cannot draw it.
    bool draw(char32_t codepoint, float emPixels, GlyphImage& image);

private:
    struct Native;
    explicit FontFace(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native;
};
