// The system's fonts as fontconfig sorts them for a monospace text, with what each covers.

#include "FontFiles.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {

// fontconfig's configuration and the sorted fonts, whose patterns hold the coverage.
struct Sorted {
    FcConfig* config = nullptr;
    FcFontSet* fonts = nullptr;
    ~Sorted()
    {
        if (fonts != nullptr)
            FcFontSetDestroy(fonts);
        if (config != nullptr)
            FcConfigDestroy(config);
    }
};

} // namespace

std::vector<FontFile> systemFontFiles()
{
    auto sorted = std::make_shared<Sorted>();
    // A configuration of this process's own, loaded now: nothing of fontconfig's is read before
    // a character needs a font.
    sorted->config = FcInitLoadConfigAndFonts();
    if (sorted->config == nullptr)
        return {};
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    FcConfigSubstitute(sorted->config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Trimmed: a font is kept only where it has characters that none before it has.
    sorted->fonts = FcFontSort(sorted->config, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (sorted->fonts == nullptr)
        return {};

    std::vector<FontFile> files;
    for (int i = 0; i < sorted->fonts->nfont; ++i) {
        const FcPattern* font = sorted->fonts->fonts[i];
        FcChar8* path = nullptr;
        int index = 0;
        FcBool colour = FcFalse;
        FcCharSet* charset = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
            continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        FcPatternGetBool(font, FC_COLOR, 0, &colour);
        // The charset lives in the sorted fonts, which live as long as a file that reads it.
        files.push_back(
            FontFile{reinterpret_cast<const char*>(path), index, colour == FcTrue,
                     [sorted, charset](char32_t c) { return FcCharSetHasChar(charset, c); }});
    }
    return files;
}
