#pragma once

#include "FontFace.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The fonts installed on the system, in the order they are tried for a character: a monospace font
// for Latin, Greek, Cyrillic and symbols, a CJK font, an emoji font (first, for emoji), then any
// other font that has it. Nothing is looked for before the first character that needs a font, and
// a font file is opened only when a character first needs it.
class SystemFonts {
public:
    // The system's own: fontconfig's fonts on Linux, the system's and the user's fonts folders on
    // Windows.
    SystemFonts();
    // Only the fonts in these folders.
    explicit SystemFonts(std::vector<std::string> folders);
    ~SystemFonts();
    SystemFonts(SystemFonts&&) noexcept;
    SystemFonts& operator=(SystemFonts&&) noexcept;

    // The face that draws `codepoint`, or nullptr when no installed font has it.
    FontFace* faceFor(char32_t codepoint);

    // How many font files have been opened so far.
    std::size_t facesOpened() const;

private:
    struct Catalogue;
    std::unique_ptr<Catalogue> catalogue;
};
