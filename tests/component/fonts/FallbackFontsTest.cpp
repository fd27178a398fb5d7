// The fonts behind Dear ImGui's default one, in a real Dear ImGui context: what each character is
// drawn with, how wide, where none is installed, and a click in a line of CJK.

#include "FallbackFonts.h"
#include "CharacterWidth.h"
#include "CodeEditor.h"
#include "CodeEditorInspector.h"
#include "GlyphColumns.h"
#include "ImGuiHarness.h"
#include "ImGuiVersion.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Dear ImGui's default font: every glyph advances one column of 7 units.
constexpr float kColumn = 7.0f;
constexpr char32_t kUnassigned = 0x0378; // in no font

std::string utf8(char32_t codepoint)
{
    char bytes[5] = {};
    ImTextCharToUtf8(bytes, static_cast<unsigned int>(codepoint));
    return bytes;
}

// The fonts the system has: under Wine, whose Windows has none, Debian's, found in their folders.
SystemFonts installedFonts()
{
#ifdef _WIN32
    return SystemFonts({"Z:/usr/share/fonts/truetype/dejavu", "Z:/usr/share/fonts/opentype/noto",
                        "Z:/usr/share/fonts/truetype/noto"});
#else
    return SystemFonts();
#endif
}

bool wideCharacters()
{
    return sizeof(ImWchar) == 4;
}

// A glyph as the atlas holds it: its advance, and its pixels as RGBA rows.
struct Glyph {
    float advance = 0.0f;
    bool colourFlag = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool operator==(const Glyph& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
    std::uint8_t alpha(int x, int y) const
    {
        return static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y) * width + x] >> 24);
    }
    bool inked() const
    {
        return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p >> 24; });
    }
    // Whether some pixel has a hue: not grey.
    bool coloured() const
    {
        return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) {
            const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            return (p >> 24) > 128 && (std::abs(r - g) > 40 || std::abs(g - b) > 40);
        });
    }
    // The box of a character no font has: its edge all inked, its inside clear.
    bool isBox() const
    {
        if (width < 3 || height < 3)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
                if ((alpha(x, y) == 255) != edge)
                    return false;
            }
        return true;
    }
};

// The default font with the fallback behind it, in a context of its own, drawing one line of
// text per frame.
class FontedGui {
public:
    explicit FontedGui(SystemFonts fonts)
        : fallback(std::move(fonts)), gui([this] { draw(); }, [this] { fallback.prepareFrame(); })
    {
        fallback.addTo(gui.fonts());
    }

    // The glyph `codepoint` is drawn with, once a frame has drawn it.
    Glyph drawn(char32_t codepoint)
    {
        shown = utf8(codepoint);
        wanted = codepoint;
        fallback.noteText(shown);
        gui.frame();
        gui.frame();
        return glyph;
    }

    FallbackFonts fallback;
    ImGuiHarness gui;

private:
    void draw()
    {
        ImGui::Begin("Text");
        ImGui::TextUnformatted(shown.c_str());
        ImGui::End();
        if (!shown.empty())
            glyph = atlasGlyph(wanted);
    }

    // Read in the frame, while the glyphs and the texture are the frame's.
    static Glyph atlasGlyph(char32_t codepoint)
    {
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        const auto c = static_cast<ImWchar>(codepoint);
#if VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
        const ImFontGlyph* found = ImGui::GetFontBaked()->FindGlyph(c);
        const int textureWidth = atlas.TexData->Width;
        const int textureHeight = atlas.TexData->Height;
        const auto* texture = reinterpret_cast<const std::uint32_t*>(atlas.TexData->GetPixels());
#else
        const ImFontGlyph* found = ImGui::GetFont()->FindGlyph(c);
        const int textureWidth = atlas.TexWidth;
        const int textureHeight = atlas.TexHeight;
        const std::uint32_t* texture = atlas.TexPixelsRGBA32;
#endif
        Glyph glyph;
        glyph.advance = found->AdvanceX;
        glyph.colourFlag = found->Colored;
        const int x0 = static_cast<int>(std::lround(found->U0 * textureWidth));
        const int y0 = static_cast<int>(std::lround(found->V0 * textureHeight));
        glyph.width = static_cast<int>(std::lround(found->U1 * textureWidth)) - x0;
        glyph.height = static_cast<int>(std::lround(found->V1 * textureHeight)) - y0;
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x)
                glyph.pixels.push_back(texture[(y0 + y) * textureWidth + x0 + x]);
        return glyph;
    }

    std::string shown;
    char32_t wanted = 0;
    Glyph glyph;
};

struct CharacterCase {
    const char* name;
    char32_t codepoint;
    int columns;
};

// One of each kind of character the default font lacks, and the columns each takes.
const CharacterCase kCharacters[] = {
    {"Greek alpha", 0x03B1, 1},     {"Cyrillic zhe", 0x0416, 1},
    {"Japanese kanji", 0x65E5, 2},  {"katakana", 0x30C6, 2},
    {"Hangul syllable", 0xD55C, 2}, {"emoji", 0x1F600, 2},
    {"combining acute", 0x0301, 0}, {"replacement character", 0xFFFD, 1},
};

TEST(CharacterWidth, ColumnsOfEachKind)
{
    struct Width {
        char32_t codepoint;
        int columns;
    };
    // Each kind's edges: combining marks, format characters, Hangul, kana, CJK, fullwidth and
    // halfwidth forms, emoji and a lone regional indicator, the CJK planes, variation selectors.
    const Width widths[] = {{'a', 1},     {0x00AD, 1},  {0x03B1, 1},  {0x0300, 0},  {0x036F, 0},
                            {0x0370, 1},  {0x200B, 0},  {0x1100, 2},  {0x3042, 2},  {0x4E00, 2},
                            {0xFF21, 2},  {0xFF71, 1},  {0x1F600, 2}, {0x1F1E6, 1}, {0x2A6DF, 2},
                            {0x3FFFD, 2}, {0xE0100, 0}, {0x10FFFF, 1}};
    for (const Width& w : widths)
        EXPECT_EQ(characterColumns(w.codepoint), w.columns) << utf8(w.codepoint);
}

// A glyph fitted to columns 7 pixels wide: centred in its own, or, for a combining mark, over the
// cell of the letter before it, from -7 to 0, where the font's offsets put it or else in its
// middle.
TEST(GlyphColumns, GlyphsFitTheirColumnsAndMarksStandOverTheLetter)
{
    struct Case {
        const char* name;
        int columns;
        int left; // from the font
        int width;
        float advance;
        int fittedLeft;
        float fittedAdvance;
    };
    const Case cases[] = {
        {"one column, wider than it", 1, 0, 9, 9.0f, -1, 7.0f},
        {"two columns", 2, 1, 10, 12.0f, 2, 14.0f},
        {"a mark with an advance of its own", 0, 1, 5, 7.0f, -6, 0.0f},
        {"a mark with a wider advance", 0, 2, 5, 10.0f, -8, 0.0f},
        {"a mark the font hangs left of the pen", 0, -6, 5, 0.0f, -6, 0.0f},
        {"a mark wider than the cell", 0, -8, 9, 0.0f, -8, 0.0f},
        // Drawn from the pen as it stands, it would lie over the next cell.
        {"a mark the font draws right of the pen", 0, 1, 5, 0.0f, -6, 0.0f},
        {"a mark far to the left", 0, -20, 3, 0.0f, -5, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphImage image;
        image.left = c.left;
        image.width = c.width;
        image.advance = c.advance;
        fitColumns(image, c.columns, kColumn);
        EXPECT_EQ(image.left, c.fittedLeft);
        EXPECT_EQ(image.advance, c.fittedAdvance);
    }
}

TEST(FallbackFonts, EachCharacterIsDrawnWithAGlyphOfItsOwnInItsColumns)
{
    FontedGui text(installedFonts());
    const Glyph question = text.drawn('?');
    ASSERT_TRUE(question.inked());
    for (const CharacterCase& c : kCharacters) {
        SCOPED_TRACE(c.name);
        if (c.codepoint > IM_UNICODE_CODEPOINT_MAX)
            continue; // the text field holds it as the replacement character
        const Glyph glyph = text.drawn(c.codepoint);
        EXPECT_EQ(glyph.advance, c.columns * kColumn);
        EXPECT_TRUE(glyph.inked());
        EXPECT_FALSE(glyph == question) << "drawn as the question mark";
        EXPECT_FALSE(glyph.isBox()) << "drawn as a character no font has";
    }
}

TEST(FallbackFonts, EmojiAreInColourWhereFreeTypeDrawsThem)
{
    if (!wideCharacters())
        GTEST_SKIP() << "Dear ImGui's characters end at U+FFFF here";
    FontedGui text(installedFonts());
    const Glyph emoji = text.drawn(0x1F600);
#ifdef _WIN32
    // stb_truetype draws outlines alone: a font with the emoji in one colour.
    EXPECT_FALSE(emoji.colourFlag);
    EXPECT_FALSE(emoji.coloured());
#else
    EXPECT_TRUE(emoji.colourFlag);
    EXPECT_TRUE(emoji.coloured());
#endif
}

TEST(FallbackFonts, ACharacterNoFontHasIsABoxAsWideAsItsColumns)
{
    TempDir noFonts;
    FontedGui text(SystemFonts({noFonts.path()}));
    const Glyph question = text.drawn('?');
    struct BoxCase {
        char32_t codepoint;
        int columns;
    };
    const BoxCase boxes[] = {{0x03B1, 1}, {0x65E5, 2}, {0x0301, 1}, {kUnassigned, 1}, {0x1F600, 2}};
    for (const BoxCase& c : boxes) {
        SCOPED_TRACE(utf8(c.codepoint));
        if (c.codepoint > IM_UNICODE_CODEPOINT_MAX)
            continue;
        const Glyph glyph = text.drawn(c.codepoint);
        EXPECT_TRUE(glyph.isBox());
        EXPECT_EQ(glyph.width, c.columns * kColumn - 2);
        EXPECT_EQ(glyph.advance, c.columns * kColumn);
        EXPECT_FALSE(glyph == question);
    }
    EXPECT_EQ(text.fallback.facesOpened(), 0u);
    // With fonts installed, a character none of them has.
    FontedGui installed(installedFonts());
    EXPECT_TRUE(installed.drawn(kUnassigned).isBox());
}

TEST(FallbackFonts, NoFontIsOpenedBeforeACharacterNeedsOne)
{
    FontedGui text(installedFonts());
    for (char32_t c : {U'a', U'~', U'\u00e9', U'\u00fc', U'\u00ff'}) {
        const Glyph glyph = text.drawn(c);
        EXPECT_EQ(glyph.advance, kColumn);
    }
    EXPECT_EQ(text.fallback.facesOpened(), 0u);
    text.drawn(0x03B1);
    EXPECT_EQ(text.fallback.facesOpened(), 1u);
    // Greek and Cyrillic from the same monospace font.
    text.drawn(0x0416);
    EXPECT_EQ(text.fallback.facesOpened(), 1u);
}

// At twice the scale, as on a screen of 200 %: every glyph, the default font's and those from
// behind it, drawn at twice the size rather than stretched, those drawn before too. From Dear
// ImGui 1.92 the style's scale does it; before it the fixed atlas is made anew.
TEST(FallbackFonts, AtTwiceTheScaleGlyphsAreDrawnTwiceAsLarge)
{
    FontedGui text(installedFonts());
    const char32_t characters[] = {'a', 0x03B1, 0x65E5};
    std::vector<Glyph> atOne;
    for (char32_t c : characters)
        atOne.push_back(text.drawn(c));
#if VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
    ImGui::GetStyle().FontScaleDpi = 2.0f;
#endif
    text.fallback.rescale(2.0f);
    for (std::size_t i = 0; i < std::size(characters); ++i) {
        SCOPED_TRACE(utf8(characters[i]));
        const Glyph atTwo = text.drawn(characters[i]);
        EXPECT_EQ(atTwo.advance, 2.0f * atOne[i].advance);
        EXPECT_NEAR(atTwo.height, 2 * atOne[i].height, 2);
        EXPECT_NEAR(atTwo.width, 2 * atOne[i].width, 2);
    }
}

// The atlas may outlive the fallback: it then draws what it has, and asks for nothing more.
TEST(FallbackFonts, GoneBeforeTheAtlasTheyLeaveItWhole)
{
    std::string shown = "\u03b1";
    ImGuiHarness gui([&] {
        ImGui::Begin("Text");
        ImGui::TextUnformatted(shown.c_str());
        ImGui::End();
    });
    {
        FallbackFonts fallback(installedFonts());
        fallback.addTo(gui.fonts());
        gui.frame();
    }
    shown += "\u0416";
    gui.frame();
}

// Whether the frame's font has a glyph of its own for the character: one made when it was drawn,
// or baked into a fixed atlas before the frame.
bool hasOwnGlyph(char32_t codepoint)
{
    const auto c = static_cast<ImWchar>(codepoint);
#if VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
    return ImGui::GetFontBaked()->IsGlyphLoaded(c);
#else
    return ImGui::GetFont()->FindGlyphNoFallback(c) != nullptr;
#endif
}

TEST(FallbackFonts, TypedAndPastedCharactersHaveGlyphsOfTheirOwn)
{
    TempDir dir;
    StateFolder state;
    FallbackFonts fallback(installedFonts());
    CodeEditor editor;
    editor.noteShownTextWith([&](const std::string& text) { fallback.noteText(text); });
    const char32_t watched[] = {0x03B1, 0x65E5, 0x672C, 0x8A9E};
    std::vector<bool> own(std::size(watched));
    ImGuiHarness gui(
        [&] {
            editor.render();
            for (std::size_t i = 0; i < own.size(); ++i)
                own[i] = hasOwnGlyph(watched[i]);
        },
        [&] { fallback.prepareFrame(); });
    fallback.addTo(gui.fonts());
    gui.click("Code Editor", "##Code Editor");
    // Typed over whatever an earlier test left in the editing buffer, which is one per process.
    gui.press(ImGuiKey_A, true);
    gui.type(utf8(watched[0]));
    EXPECT_TRUE(own[0]) << "typed";
    gui.setClipboard(utf8(watched[1]) + utf8(watched[2]));
    gui.press(ImGuiKey_V, true);
    EXPECT_TRUE(own[1] && own[2]) << "pasted";
    EXPECT_EQ(CodeEditorInspector::content(editor), "α日本");
    // The path field pastes as Dear ImGui does: the fonts learn of it from the field's own text.
    gui.click("Code Editor", "File Path");
    gui.setClipboard(utf8(watched[3]));
    gui.press(ImGuiKey_V, true);
    EXPECT_TRUE(own[3]) << "pasted into the path field";
}

// A click in a line of wide characters puts the cursor between the two drawn there.
TEST(FallbackFonts, AClickInALineOfCjkLandsBetweenTheCharactersDrawnThere)
{
    struct ClickCase {
        const char* name;
        const char* line;
        // Where the click goes, in units from the text's left edge, and what a typed X makes.
        float x;
        const char* typed;
    };
    const ClickCase cases[] = {
        {"left half of the third", "日本語abc", 2 * 14 + 3, "日本X語abc"},
        {"right half of the second", "日本語abc", 14 + 10, "日本X語abc"},
        {"ASCII after CJK", "日本語abc", 3 * 14 + 7 + 2, "日本語aXbc"},
        {"after a combining accent", "e\u0301xy", 7 + 2, "e\u0301Xxy"},
        // The accent belongs to the letter drawn under it: a click never parts them.
        {"right half of an accented letter", "e\u0301xy", 5, "e\u0301Xxy"},
        {"left half of an accented letter", "e\u0301xy", 2, "Xe\u0301xy"},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        StateFolder state;
        writeFile("line.txt", c.line);
        FallbackFonts fallback(installedFonts());
        CodeEditor editor;
        editor.noteShownTextWith([&](const std::string& text) { fallback.noteText(text); });
        ImGuiHarness gui([&] { editor.render(); }, [&] { fallback.prepareFrame(); });
        fallback.addTo(gui.fonts());
        editor.loadFile("line.txt");
        // The probe that finds the field hits its left edge one unit in; the text starts after
        // the frame's padding, on the first line.
        const ItemBox field = gui.locate("Code Editor", "##Code Editor");
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        gui.clickAt(ImVec2(field.min.x - 1 + padding.x + c.x, field.min.y + 8));
        gui.type("X");
        EXPECT_EQ(CodeEditorInspector::content(editor), c.typed);
    }
}

} // namespace
