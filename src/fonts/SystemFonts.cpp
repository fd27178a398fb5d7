// SystemFonts: the face for a character, from the font files tried in order, each opened on
// first need.

#include "SystemFonts.h"
#include "FontFiles.h"

#include <utility>

namespace {

// Emoji are drawn from an emoji font before any other: the pictographic blocks beyond U+FFFF,
// emoji, their flags, cards and tiles.
bool isEmoji(char32_t codepoint)
{
    return codepoint >= 0x1F000 && codepoint <= 0x1FAFF;
}

} // namespace

struct SystemFonts::Catalogue {
    struct Candidate {
        FontFile file;
        std::unique_ptr<FontFace> face;
        bool failed = false;
    };

    bool system = true;
    std::vector<std::string> folders;
    bool listed = false;
    std::vector<Candidate> candidates;
    std::size_t opened = 0;

    void list()
    {
        if (listed)
            return;
        listed = true;
        std::vector<FontFile> files = system ? systemFontFiles() : fontFilesIn(folders);
        for (FontFile& file : files)
            candidates.push_back(Candidate{std::move(file), nullptr, false});
    }

    FontFace* face(Candidate& candidate, char32_t codepoint)
    {
        if (candidate.failed || (candidate.file.covers && !candidate.file.covers(codepoint)))
            return nullptr;
        if (!candidate.face) {
            candidate.face = FontFace::open(candidate.file.path, candidate.file.index);
            candidate.failed = !candidate.face;
            if (candidate.failed)
                return nullptr;
            ++opened;
            candidate.file.emoji = candidate.file.emoji || candidate.face->colour();
        }
        return candidate.face->hasGlyph(codepoint) ? candidate.face.get() : nullptr;
    }
};

SystemFonts::SystemFonts() : catalogue(std::make_unique<Catalogue>()) {}

SystemFonts::SystemFonts(std::vector<std::string> folders) : SystemFonts()
{
    catalogue->system = false;
    catalogue->folders = std::move(folders);
}

SystemFonts::~SystemFonts() = default;
SystemFonts::SystemFonts(SystemFonts&&) noexcept = default;
SystemFonts& SystemFonts::operator=(SystemFonts&&) noexcept = default;

FontFace* SystemFonts::faceFor(char32_t codepoint)
{
    catalogue->list();
    // Emoji from an emoji font that is already known as one, before any other font.
    if (isEmoji(codepoint))
        for (Catalogue::Candidate& candidate : catalogue->candidates)
            if (candidate.file.emoji)
                if (FontFace* face = catalogue->face(candidate, codepoint))
                    return face;
    for (Catalogue::Candidate& candidate : catalogue->candidates)
        if (FontFace* face = catalogue->face(candidate, codepoint))
            return face;
    return nullptr;
}

std::size_t SystemFonts::facesOpened() const
{
    return catalogue->opened;
}
