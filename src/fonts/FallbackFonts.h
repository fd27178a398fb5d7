#pragma once

#include "SystemFonts.h"

#include <cstddef>
#include <memory>
#include <string>

struct ImFontAtlas;

// Dear ImGui's default font, drawing what it covers as it always has, with the system's fonts
// behind it for every other character, and a box for a character no installed font has. A glyph
// from behind takes whole columns of the default font: one, two for a wide character such as a
// CJK one, none for a combining accent. Fonts are looked for and read only when a character first
// needs them.
//
// Dear ImGui 1.92 makes glyphs when they are first drawn. Before it, the atlas is fixed: the
// glyphs of text noted (noteText, characters typed or pasted) are baked between frames by
// prepareFrame, which then makes the renderer's font texture anew.
class FallbackFonts {
public:
    explicit FallbackFonts(SystemFonts fonts = SystemFonts());
    ~FallbackFonts();
    FallbackFonts(const FallbackFonts&) = delete;
    FallbackFonts& operator=(const FallbackFonts&) = delete;

    // Puts the default font into `atlas` (unless it has a font already), at `scale` times its
    // size, with the fallback behind it. Once. Either may go first: an atlas that outlives this
    // draws the glyphs it has and asks for no more.
    void addTo(ImFontAtlas& atlas, float scale = 1.0f);
    // Makes the fixed atlas anew with the default font at `scale` times its size, and the glyphs
    // baked so far at that size (Dear ImGui before 1.92; from 1.92 on the style's scale draws them
    // at any size, and this does nothing). Between frames.
    void rescale(float scale);

    // Before each frame, ahead of the backends' new frame.
    void prepareFrame();

    // Text about to be shown: a loaded document, or text the editor puts into the text field itself
    // (a paste, an undo), which a fixed atlas would not see the field take. The editor is told
    // where to send it (CodeEditor::noteShownTextWith).
    void noteText(const std::string& utf8);

    // How many font files have been opened so far.
    std::size_t facesOpened() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
