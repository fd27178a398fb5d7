// FontFace with stb_truetype, for builds without FreeType: outlines only, in one colour; a face
// of bitmaps alone (a colour emoji font) does not open.

#include "FontFace.h"
#include "Utf8Path.h"

#include <stb_truetype.h>

#include <windows.h>

#include <cstddef>
#include <memory>
#include <utility>

// Maps a font file read-only and has stb_truetype draw grey glyphs from that view. Native owns the
// file, the mapping and the view; open acquires them in that order, and an early return leaves its
// destructor to release what was acquired. info points into the view, so the view must last as
// long as the face is used. draw turns a character into a glyph index, a scale and a pixel box,
// then renders into a buffer of exactly that box.
struct FontFace::Native {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    const unsigned char* data = nullptr;
    stbtt_fontinfo info{};
    ~Native()
    {
        // Released in the reverse order of opening. The unset values differ because CreateFileW
        // reports failure with INVALID_HANDLE_VALUE and CreateFileMappingW with null.
        if (data != nullptr)
            UnmapViewOfFile(data);
        if (mapping != nullptr)
            CloseHandle(mapping);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
};

FontFace::FontFace(std::unique_ptr<Native> native) : native(std::move(native)) {}

FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::open(const std::string& path, int index)
{
    auto native = std::make_unique<Native>();
    native->file = CreateFileW(fileSystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (native->file == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER size{};
    // stb_truetype reads offsets from the file as 32-bit.
    if (!GetFileSizeEx(native->file, &size) || size.QuadPart < 12 || size.QuadPart > 0x7FFFFFFF)
        return nullptr;
    // Sizes of 0 map the whole file; an empty file could not be mapped, and the size check has
    // already refused it.
    native->mapping = CreateFileMappingW(native->file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (native->mapping == nullptr)
        return nullptr;
    native->data =
        static_cast<const unsigned char*>(MapViewOfFile(native->mapping, FILE_MAP_READ, 0, 0, 0));
    if (native->data == nullptr)
        return nullptr;
    // Negative when the file has no face of that index.
    const int offset = stbtt_GetFontOffsetForIndex(native->data, index);
    if (offset < 0 || !stbtt_InitFont(&native->info, native->data, offset))
        return nullptr;
    return std::unique_ptr<FontFace>(new FontFace(std::move(native)));
}

bool FontFace::hasGlyph(char32_t codepoint) const
{
    return stbtt_FindGlyphIndex(&native->info, static_cast<int>(codepoint)) != 0;
}

bool FontFace::colour() const
{
    return false;
}

bool FontFace::draw(char32_t codepoint, float emPixels, GlyphImage& image)
{
    const stbtt_fontinfo* info = &native->info;
    const int glyph = stbtt_FindGlyphIndex(info, static_cast<int>(codepoint));
    if (glyph == 0 || !(emPixels > 0.0f))
        return false;
    // Pixels per font unit, from the em: with 2048 units to the em, 16 pixels make an advance of
    // 1024 units 8 pixels.
    const float scale = stbtt_ScaleForMappingEmToPixels(info, emPixels);
    int advance = 0;
    int bearing = 0;
    stbtt_GetGlyphHMetrics(info, glyph, &advance, &bearing);
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    // y runs down from the baseline at 0: y0 = -10 and y1 = 2 give a height of 12 and a top of 10.
    stbtt_GetGlyphBitmapBox(info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    image.width = x1 - x0;
    image.height = y1 - y0;
    image.left = x0;
    image.top = -y0;
    image.advance = static_cast<float>(advance) * scale;
    image.colour = false;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    // A glyph without ink, such as a space, has nothing to render but still succeeds with its
    // advance.
    if (!image.pixels.empty())
        stbtt_MakeGlyphBitmap(info, image.pixels.data(), image.width, image.height, image.width,
                              scale, scale, glyph);
    return true;
}
