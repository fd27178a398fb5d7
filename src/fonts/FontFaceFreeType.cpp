// FontFace with FreeType: outlines hinted lightly, and colour bitmap fonts (such as colour emoji)
// scaled from their one size to the size asked for.

#include "FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

// Opens one face of a font file with FreeType and renders single characters into a GlyphImage.
// Native owns the library and the face; open hands it to a FontFace only once its checks have
// passed, so an early return releases whatever was made. draw sets an outline size or picks a
// strike, lets FreeType render into the face's glyph slot, copies the pixels out, then scales
// pixels and metrics together for a strike. Colour is turned into straight RGBA last, after the
// scaling.
struct FontFace::Native {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Native()
    {
        // The face goes first: FT_Done_FreeType destroys the faces of its library too, so the
        // other order would release the face twice.
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

namespace {

// The bitmap of a loaded glyph as alpha bytes, or as premultiplied BGRA, as FreeType gives colour.
bool copyBitmap(const FT_Bitmap& bitmap, std::vector<unsigned char>& out, int& channels)
{
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    channels = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA ? 4 : 1;
    // Rows are packed without padding. A bitmap of no rows skips the loop and succeeds whatever
    // its pixel mode.
    out.assign(static_cast<std::size_t>(width) * height * channels, 0);
    for (int y = 0; y < height; ++y) {
        // The step between source rows is pitch, which can be more than the pixels need, so rows
        // are copied one by one.
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        unsigned char* to = out.data() + static_cast<std::size_t>(y) * width * channels;
        switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
        case FT_PIXEL_MODE_BGRA:
            std::copy(row, row + width * channels, to);
            break;
        case FT_PIXEL_MODE_MONO:
            // Eight pixels to a byte, the leftmost in the highest bit: x = 10 reads row[1] shifted
            // right by 5.
            for (int x = 0; x < width; ++x)
                to[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
            break;
        default:
            return false;
        }
    }
    return true;
}

// The strike to draw a bitmap-only face from: the smallest at least `emPixels` high, else the
// largest.
int strikeFor(FT_Face face, float emPixels)
{
    // Relies on at least one strike, which open ensures for a face without outlines.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        const FT_Pos size = face->available_sizes[i].y_ppem;
        const FT_Pos bestSize = face->available_sizes[best].y_ppem;
        // y_ppem is in 64ths of a pixel. With strikes of 16, 32 and 64 and 20 asked for, wanted is
        // 1280: 16 is too small and gives way to 32, and 64 is no smaller than 32, so 32 stays.
        const FT_Pos wanted = static_cast<FT_Pos>(emPixels * 64.0f);
        if ((bestSize < wanted && size > bestSize) || (size >= wanted && size < bestSize))
            best = i;
    }
    return best;
}

// Undoes premultiplication, rounding to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
// The cap holds a colour that exceeds its alpha at 255, and alpha 0 returns early to avoid
// dividing by zero.
unsigned char straight(unsigned premultiplied, unsigned alpha)
{
    if (alpha == 0)
        return 0;
    return static_cast<unsigned char>(std::min(255u, (premultiplied * 255 + alpha / 2) / alpha));
}

} // namespace

FontFace::FontFace(std::unique_ptr<Native> native) : native(std::move(native)) {}

// Defined here, where Native is complete, as unique_ptr needs the whole type to delete it.
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::open(const std::string& path, int index)
{
    auto native = std::make_unique<Native>();
    if (FT_Init_FreeType(&native->library) != 0)
        return nullptr;
    if (FT_New_Face(native->library, path.c_str(), index, &native->face) != 0)
        return nullptr;
    FT_Face face = native->face;
    // Glyphs are looked up by Unicode code point, so a face without such a charmap is refused.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        return nullptr;
    if (!FT_IS_SCALABLE(face) && !FT_HAS_FIXED_SIZES(face))
        return nullptr;
    return std::unique_ptr<FontFace>(new FontFace(std::move(native)));
}

bool FontFace::hasGlyph(char32_t codepoint) const
{
    return FT_Get_Char_Index(native->face, codepoint) != 0;
}

bool FontFace::colour() const
{
    return FT_HAS_COLOR(native->face);
}

bool FontFace::draw(char32_t codepoint, float emPixels, GlyphImage& image)
{
    FT_Face face = native->face;
    const FT_UInt glyph = FT_Get_Char_Index(face, codepoint);
    // Glyph 0 is the font's missing glyph. The negated comparison refuses NaN as well as zero and
    // negative sizes.
    if (glyph == 0 || !(emPixels > 0.0f))
        return false;
    // Bitmap strikes come at their own size and are scaled here.
    float scale = 1.0f;
    if (FT_IS_SCALABLE(face)) {
        // The em height in 64ths of a pixel, so 13.5 becomes 864; a width of 0 means the same as
        // the height.
        FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_NOMINAL, 0,
                                   static_cast<FT_Long>(std::lround(emPixels * 64.0f)), 0, 0};
        if (FT_Request_Size(face, &request) != 0)
            return false;
    } else {
        const int strike = strikeFor(face, emPixels);
        if (FT_Select_Size(face, strike) != 0)
            return false;
        // Both sides are in 64ths: 20 pixels from a 32 pixel strike gives 1280 / 2048 = 0.625.
        scale = emPixels * 64.0f / static_cast<float>(face->available_sizes[strike].y_ppem);
    }
    // Light hinting keeps the advances as designed; colour layers and bitmaps come as they are.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_COLOR | FT_LOAD_RENDER) != 0)
        return false;
    // The slot belongs to the face and the next load overwrites it, hence the copy.
    const FT_GlyphSlot slot = face->glyph;
    std::vector<unsigned char> pixels;
    int channels = 1;
    if (!copyBitmap(slot->bitmap, pixels, channels))
        return false;
    int width = static_cast<int>(slot->bitmap.width);
    int height = static_cast<int>(slot->bitmap.rows);
    image.left = slot->bitmap_left;
    image.top = slot->bitmap_top;
    image.advance = static_cast<float>(slot->advance.x) / 64.0f;

    if (scale != 1.0f && width > 0 && height > 0) {
        // At least one pixel, as a thin glyph could otherwise round to nothing: 1 * 0.25 rounds to
        // 0.
        const int scaledWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
        const int scaledHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
        std::vector<unsigned char> scaled(static_cast<std::size_t>(scaledWidth) * scaledHeight *
                                          channels);
        // Averaged over each new pixel's area; FreeType's colour is already premultiplied.
        if (!stbir_resize_uint8_generic(
                pixels.data(), width, height, width * channels, scaled.data(), scaledWidth,
                scaledHeight, scaledWidth * channels, channels,
                channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE, STBIR_FLAG_ALPHA_PREMULTIPLIED,
                STBIR_EDGE_ZERO, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr))
            return false;
        pixels.swap(scaled);
        width = scaledWidth;
        height = scaledHeight;
        // The metrics follow the pixels: at 0.625 a top of 30 becomes 19 and an advance of 40
        // becomes 25.
        image.left = static_cast<int>(std::lround(image.left * scale));
        image.top = static_cast<int>(std::lround(image.top * scale));
        image.advance *= scale;
    }

    image.width = width;
    image.height = height;
    image.colour = channels == 4;
    if (image.colour) {
        // Premultiplied BGRA to RGBA with straight alpha, as Dear ImGui blends.
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            unsigned char* pixel = &pixels[i];
            // Kept aside because red overwrites byte 0 before blue is written to byte 2.
            const unsigned char blue = pixel[0];
            pixel[0] = straight(pixel[2], pixel[3]);
            pixel[1] = straight(pixel[1], pixel[3]);
            pixel[2] = straight(blue, pixel[3]);
        }
    }
    image.pixels = std::move(pixels);
    return true;
}
