// FallbackFonts: the system's fonts merged behind Dear ImGui's default font, as a font source that
// makes glyphs on demand (Dear ImGui 1.92), or as glyphs baked into the fixed atlas (before it).

#include "FallbackFonts.h"
#include "CharacterWidth.h"
#include "GlyphColumns.h"
#include "ImGuiVersion.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#if !VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
#include <imgui_impl_opengl3.h>

#include <map>
#include <set>
#endif

namespace {

constexpr char32_t kReplacement = 0xFFFD;

#if !VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
// What the text field shows for a character: beyond what the atlas's characters hold, the
// replacement.
ImWchar shown(unsigned int codepoint)
{
    return static_cast<ImWchar>(codepoint <= IM_UNICODE_CODEPOINT_MAX ? codepoint : kReplacement);
}
#endif

// Dear ImGui's default font, at `scale` times its own 13 pixels, made as AddFontDefault makes it.
void addDefaultFont(ImFontAtlas& atlas, float scale)
{
    if (scale == 1.0f) {
        atlas.AddFontDefault();
        return;
    }
    ImFontConfig config;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    config.SizePixels = 13.0f * scale;
    atlas.AddFontDefault(&config);
}

// Where no installed font has the character: a box as wide as the character's columns (one at
// least, so that it shows), as high as a capital letter, standing on the baseline. It cannot be
// taken for any character the default font draws.
GlyphImage box(float em, float column, int columns)
{
    GlyphImage image;
    const int cell = std::max(3, static_cast<int>(std::lround(column * std::max(1, columns))));
    image.width = cell - 2;
    image.height = std::max(3, static_cast<int>(std::lround(em * 0.7f)));
    image.left = 1;
    image.top = image.height;
    image.advance = static_cast<float>(cell);
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1)
                image.pixels[static_cast<std::size_t>(y) * image.width + x] = 255;
    return image;
}

} // namespace

struct FallbackFonts::State {
    explicit State(SystemFonts systemFonts);
    ~State();

    SystemFonts fonts;

    // The glyph of `codepoint` with an em of `em` pixels, in columns `column` pixels wide.
    GlyphImage glyph(char32_t codepoint, float em, float column)
    {
        const int columns = characterColumns(codepoint);
        GlyphImage image;
        FontFace* face = fonts.faceFor(codepoint);
        if (face == nullptr || !face->draw(codepoint, em, image))
            return box(em, column, columns);
        // A glyph wider than its columns is drawn smaller, to fit them.
        const float room = column * static_cast<float>(std::max(1, columns));
        if (image.advance > room && !face->draw(codepoint, em * room / image.advance, image))
            return box(em, column, columns);
        fitColumns(image, columns, column);
        return image;
    }

#if VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
    // What the atlas's font source holds of this: whichever of the two goes last frees it, so
    // that either may go first.
    struct Link {
        State* state;
    };
    Link* link = nullptr;

    // The font source's loader, asked only for characters the default font lacks. Static: the
    // atlas reads it until the atlas is gone.
    static const ImFontLoader& loader();
    static bool loadGlyph(ImFontAtlas* atlas, ImFontConfig* source, ImFontBaked* baked, void*,
                          ImWchar codepoint, ImFontGlyph* glyph, float* advanceOnly);
    static void sourceGone(ImFontAtlas* atlas, ImFontConfig* source);
#else
    // A glyph baked into the fixed atlas as a custom rectangle.
    struct Baked {
        GlyphImage image;
        int rect = -1;
    };

    ImFontAtlas* atlas = nullptr;
    ImFont* font = nullptr;
    float column = 0.0f;
    std::map<ImWchar, Baked> baked;
    std::set<ImWchar> pending;
    // The replacement's box stands in for every character not baked, until the replacement
    // itself is asked for and comes from a font.
    bool replacementFromFont = false;
    // Whether the atlas holds Dear ImGui's default font alone, which rescale makes anew.
    bool ownDefaultFont = false;

    void note(const char* text, const char* end);
    void note(ImWchar codepoint);
    void put(ImWchar codepoint, GlyphImage image);
    void rebuild();
    // `made` as the font the glyphs are baked into, with the replacement's box.
    void useFont(ImFont* made);
#endif
};

FallbackFonts::State::State(SystemFonts systemFonts) : fonts(std::move(systemFonts)) {}

FallbackFonts::State::~State()
{
#if VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
    if (link != nullptr)
        link->state = nullptr;
#endif
}

FallbackFonts::FallbackFonts(SystemFonts fonts) : state(std::make_unique<State>(std::move(fonts)))
{
}

FallbackFonts::~FallbackFonts() = default;

std::size_t FallbackFonts::facesOpened() const
{
    return state->fonts.facesOpened();
}

#if VELKOR_IMGUI_HAS_DYNAMIC_ATLAS

const ImFontLoader& FallbackFonts::State::loader()
{
    static const ImFontLoader systemFonts = [] {
        ImFontLoader made;
        made.Name = "system fonts";
        made.FontSrcDestroy = &State::sourceGone;
        made.FontBakedLoadGlyph = &State::loadGlyph;
        return made;
    }();
    return systemFonts;
}

void FallbackFonts::State::sourceGone(ImFontAtlas*, ImFontConfig* source)
{
    Link* link = static_cast<Link*>(source->FontLoaderData);
    source->FontLoaderData = nullptr;
    if (link == nullptr)
        return;
    if (link->state != nullptr)
        link->state->link = nullptr;
    delete link;
}

bool FallbackFonts::State::loadGlyph(ImFontAtlas* atlas, ImFontConfig* source, ImFontBaked* baked,
                                     void*, ImWchar codepoint, ImFontGlyph* glyph,
                                     float* advanceOnly)
{
    const Link* link = static_cast<const Link*>(source->FontLoaderData);
    if (link == nullptr || link->state == nullptr)
        return false;
    // Drawn at the framebuffer's density, placed in the GUI's units.
    const float density = source->RasterizerDensity * baked->RasterizerDensity;
    const ImFontGlyph* space = baked->FindGlyphNoFallback(' ');
    const float column = (space != nullptr ? space->AdvanceX : baked->Size / 2.0f) * density;
    const GlyphImage image = link->state->glyph(codepoint, baked->Size * density, column);
    if (advanceOnly != nullptr) {
        *advanceOnly = image.advance / density;
        return true;
    }
    glyph->Codepoint = codepoint;
    glyph->AdvanceX = image.advance / density;
    if (image.width == 0 || image.height == 0)
        return true;
    const ImFontAtlasRectId pack = ImFontAtlasPackAddRect(atlas, image.width, image.height);
    if (pack == ImFontAtlasRectId_Invalid)
        return false;
    ImTextureRect* rect = ImFontAtlasPackGetRect(atlas, pack);
    glyph->X0 = static_cast<float>(image.left) / density;
    glyph->Y0 = IM_ROUND(baked->Ascent) - static_cast<float>(image.top) / density;
    glyph->X1 = glyph->X0 + static_cast<float>(image.width) / density;
    glyph->Y1 = glyph->Y0 + static_cast<float>(image.height) / density;
    glyph->Visible = true;
    glyph->Colored = image.colour;
    glyph->PackId = pack;
    ImFontAtlasBakedSetFontGlyphBitmap(atlas, baked, source, glyph, rect, image.pixels.data(),
                                       image.colour ? ImTextureFormat_RGBA32
                                                    : ImTextureFormat_Alpha8,
                                       image.width * (image.colour ? 4 : 1));
    return true;
}

void FallbackFonts::addTo(ImFontAtlas& atlas, float scale)
{
    if (atlas.Fonts.empty())
        addDefaultFont(atlas, scale);
    ImFontConfig config;
    config.MergeMode = true;
    config.FontLoader = &State::loader();
    // No font data of its own for the atlas to copy.
    config.FontDataOwnedByAtlas = true;
    std::strncpy(config.Name, "System fonts", sizeof config.Name - 1);
    ImFont* font = atlas.AddFont(&config);
    if (font == nullptr)
        return;
    state->link = new State::Link{state.get()};
    font->Sources.back()->FontLoaderData = state->link;
}

void FallbackFonts::rescale(float) {}

void FallbackFonts::prepareFrame() {}

void FallbackFonts::noteText(const std::string&) {}

#else

void FallbackFonts::addTo(ImFontAtlas& atlas, float scale)
{
    State& s = *state;
    s.atlas = &atlas;
    // Dear ImGui's default font alone, as a renderer that built the atlas first leaves it: one
    // that rescale may make anew.
    s.ownDefaultFont =
        atlas.Fonts.empty() || (atlas.Fonts.size() == 1 && atlas.ConfigData.size() == 1 &&
                                std::strncmp(atlas.ConfigData[0].Name, "ProggyClean.ttf", 15) == 0);
    if (atlas.Fonts.empty())
        addDefaultFont(atlas, scale);
    s.useFont(atlas.Fonts.back());
    s.rebuild();
}

void FallbackFonts::rescale(float scale)
{
    State& s = *state;
    if (s.atlas == nullptr || !s.ownDefaultFont)
        return;
    // Building the atlas forgets its texture: the renderer's, where it has made one, is made anew
    // once the glyphs are baked again.
    const ImTextureID texture = s.atlas->TexID;
    s.atlas->Clear();
    addDefaultFont(*s.atlas, scale);
    // Every glyph baked so far, baked again at the new size.
    std::set<ImWchar> codepoints;
    for (const auto& entry : s.baked)
        codepoints.insert(entry.first);
    s.baked.clear();
    s.useFont(s.atlas->Fonts.back());
    for (const ImWchar codepoint : codepoints)
        if (codepoint != kReplacement || s.replacementFromFont)
            s.put(codepoint, s.glyph(codepoint, s.font->FontSize, s.column));
    s.atlas->SetTexID(texture);
    s.rebuild();
}

void FallbackFonts::State::useFont(ImFont* made)
{
    font = made;
    atlas->Build(); // for the font's metrics
    const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
    column = space != nullptr ? space->AdvanceX : font->FontSize / 2.0f;
    // What the font draws for a character it has no glyph for.
    font->FallbackChar = static_cast<ImWchar>(kReplacement);
    put(static_cast<ImWchar>(kReplacement), box(font->FontSize, column, 1));
}

void FallbackFonts::prepareFrame()
{
    State& s = *state;
    if (s.atlas == nullptr)
        return;
        // Typed characters are baked before the frame that puts them into the text; pasted ones are
        // seen in the text field once it has them, and baked for the frame after.
#if VELKOR_IMGUI_HAS_INPUT_QUEUE
    // Still events: the frame start hands them to the GUI.
    for (const ImGuiInputEvent& event : ImGui::GetCurrentContext()->InputEventsQueue)
        if (event.Type == ImGuiInputEventType_Text)
            s.note(shown(event.Text.Char));
#else
    for (const ImWchar codepoint : ImGui::GetIO().InputQueueCharacters)
        s.note(codepoint);
#endif
    const ImGuiInputTextState& field = ImGui::GetCurrentContext()->InputTextState;
    if (field.ID != 0 && field.Edited) {
#if VELKOR_IMGUI_HAS_UTF8_TEXT_STATE
        s.note(field.TextA.Data, field.TextA.Data + std::min(field.TextLen, field.TextA.Size));
#else
        for (int i = 0; i < field.CurLenW && i < field.TextW.Size; ++i)
            s.note(field.TextW[i]);
#endif
    }
    if (s.pending.empty())
        return;
    for (const ImWchar codepoint : s.pending)
        s.put(codepoint, s.glyph(codepoint, s.font->FontSize, s.column));
    s.replacementFromFont = s.replacementFromFont || s.pending.count(kReplacement) != 0;
    s.pending.clear();
    s.rebuild();
}

void FallbackFonts::noteText(const std::string& utf8)
{
    // Before addTo there is no atlas to bake into.
    if (state->atlas != nullptr)
        state->note(utf8.data(), utf8.data() + utf8.size());
}

void FallbackFonts::State::note(ImWchar codepoint)
{
    // Not what the default font or an earlier bake draws.
    if (codepoint < 0x20 || (font->FindGlyphNoFallback(codepoint) != nullptr &&
                             (codepoint != kReplacement || replacementFromFont)))
        return;
    pending.insert(codepoint);
}

void FallbackFonts::State::note(const char* text, const char* end)
{
    while (text < end) {
        if (static_cast<unsigned char>(*text) < 0x80) {
            ++text;
            continue;
        }
        unsigned int codepoint = 0;
        text += ImTextCharFromUtf8(&codepoint, text, end);
        note(shown(codepoint));
    }
}

void FallbackFonts::State::put(ImWchar codepoint, GlyphImage image)
{
    Baked& entry = baked[codepoint];
    // A rectangle of at least a pixel, which an invisible glyph leaves empty.
    const int width = std::max(1, image.width);
    const int height = std::max(1, image.height);
    const ImVec2 offset(static_cast<float>(image.left),
                        IM_ROUND(font->Ascent) - static_cast<float>(image.top));
    if (entry.rect < 0) {
        entry.rect =
            atlas->AddCustomRectFontGlyph(font, codepoint, width, height, image.advance, offset);
    } else {
        ImFontAtlasCustomRect& rect = atlas->CustomRects[entry.rect];
        rect.Width = static_cast<unsigned short>(width);
        rect.Height = static_cast<unsigned short>(height);
        rect.GlyphAdvanceX = image.advance;
        rect.GlyphOffset = offset;
    }
    entry.image = std::move(image);
}

void FallbackFonts::State::rebuild()
{
    const ImTextureID texture = atlas->TexID;
    atlas->Build();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    bool colours = false;
    for (const auto& [codepoint, entry] : baked) {
        const ImFontAtlasCustomRect* rect = atlas->GetCustomRectByIndex(entry.rect);
        if (!rect->IsPacked())
            continue;
        const GlyphImage& image = entry.image;
        for (int y = 0; y < image.height; ++y) {
            unsigned char* to =
                pixels + (static_cast<std::size_t>(rect->Y + y) * width + rect->X) * 4;
            for (int x = 0; x < image.width; ++x, to += 4) {
                const std::size_t at = static_cast<std::size_t>(y) * image.width + x;
                if (image.colour) {
                    std::memcpy(to, &image.pixels[at * 4], 4);
                } else {
                    std::memset(to, 255, 3);
                    to[3] = image.pixels[at];
                }
            }
        }
        if (image.colour) {
            colours = true;
            if (const ImFontGlyph* glyph = font->FindGlyphNoFallback(codepoint))
                const_cast<ImFontGlyph*>(glyph)->Colored = 1;
        }
    }
    atlas->TexPixelsUseColors = colours;
    // A renderer that has made the font texture makes it anew from the new pixels.
    if (texture != ImTextureID{}) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
}

#endif
