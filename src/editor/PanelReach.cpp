// The editor's panels kept within reach: at their first use, and whenever the window's size
// changes.

#include "PanelReach.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

namespace {

// The text field's height in lines, as the Code Editor draws it.
constexpr int kTextFieldLines = 16;
// The Code Editor's narrowest: its path field with its label, and the buttons, in columns of the
// default font.
constexpr int kCodeEditorColumns = 40;

struct Place {
    ImVec2 pos;
    ImVec2 size;
    bool collapsed = false;
};

ImVec2 minimum(ImVec2 a, ImVec2 b)
{
    return ImVec2(std::min(a.x, b.x), std::min(a.y, b.y));
}

ImVec2 maximum(ImVec2 a, ImVec2 b)
{
    return ImVec2(std::max(a.x, b.x), std::max(a.y, b.y));
}

// The least size at which a panel's widgets can be used, from the style and the font.
ImVec2 usableSize(Panel panel)
{
    const bool codeEditor = panel == Panel::CodeEditor;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float title = ImGui::GetFrameHeight();
    const float row = ImGui::GetFrameHeightWithSpacing();
    const ImVec2 padding(style.WindowPadding.x * 2.0f, style.WindowPadding.y * 2.0f + title);
    if (codeEditor) {
        const float field =
            ImGui::GetTextLineHeight() * kTextFieldLines + style.FramePadding.y * 2.0f;
        const float columns = ImGui::CalcTextSize("M").x * kCodeEditorColumns;
        return ImVec2(padding.x + columns,
                      padding.y + row + field + style.ItemSpacing.y + ImGui::GetFrameHeight());
    }
    // The welcome line, then Save Project and Load Project, each on a line of its own.
    const float welcome = ImGui::CalcTextSize("Welcome to VelkorGameEngine").x;
    const float button = ImGui::CalcTextSize("Save Project").x + style.FramePadding.x * 2.0f;
    return ImVec2(padding.x + std::max(welcome, button), padding.y +
                                                             ImGui::GetTextLineHeightWithSpacing() +
                                                             row + ImGui::GetFrameHeight());
}

// Where the panel at `place` can be reached in the viewport: itself, where its title bar is
// wholly inside and it is as large as it must be; else moved the least that shows it whole, grown
// to `usable` and cut to the window.
Place reached(Place place, ImVec2 usable)
{
    const ImGuiViewport* view = ImGui::GetMainViewport();
    const ImVec2 start = view->Pos;
    const ImVec2 end(view->Pos.x + view->Size.x, view->Pos.y + view->Size.y);
    const float title = ImGui::GetFrameHeight();
    const ImVec2 least = minimum(usable, view->Size);
    const bool large = place.size.x >= least.x && (place.collapsed || place.size.y >= least.y);
    if (large && place.pos.x >= start.x && place.pos.y >= start.y &&
        place.pos.x + place.size.x <= end.x && place.pos.y + title <= end.y)
        return place;
    place.size = minimum(maximum(place.size, least), view->Size);
    const float shown = place.collapsed ? title : std::max(place.size.y, title);
    place.pos.x = std::max(start.x, std::min(place.pos.x, end.x - place.size.x));
    place.pos.y = std::max(start.y, std::min(place.pos.y, end.y - shown));
    return place;
}

bool samePlace(const Place& a, const Place& b)
{
    return a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.size.x == b.size.x && a.size.y == b.size.y;
}

float shownHeight(const Place& p)
{
    return p.collapsed ? ImGui::GetFrameHeight() : p.size.y;
}

// Whether the two panels share any pixel.
bool overlap(const Place& a, const Place& b)
{
    return a.pos.x < b.pos.x + b.size.x && b.pos.x < a.pos.x + a.size.x &&
           a.pos.y < b.pos.y + shownHeight(b) && b.pos.y < a.pos.y + shownHeight(a);
}

// Whether `over` hides all of `under`.
bool covers(const Place& over, const Place& under)
{
    return over.pos.x <= under.pos.x && over.pos.y <= under.pos.y &&
           over.pos.x + over.size.x >= under.pos.x + under.size.x &&
           over.pos.y + shownHeight(over) >= under.pos.y + shownHeight(under);
}

// What imgui.ini says of the panel `name`, while the panel has not been made in this run: it is
// made from them when it is first drawn. Null once it has been, or where imgui.ini has nothing.
ImGuiWindowSettings* settingsBeforeFirstUse(const char* name)
{
    if (ImGui::FindWindowByName(name) != nullptr)
        return nullptr;
    ImGuiContext& context = *ImGui::GetCurrentContext();
    const ImGuiID id = ImHashStr(name);
    for (ImGuiWindowSettings* settings = context.SettingsWindows.begin(); settings != nullptr;
         settings = context.SettingsWindows.next_chunk(settings))
        if (settings->ID == id)
            return settings;
    return nullptr;
}

// Before the panel is first drawn, imgui.ini's place for it; true where it was moved.
bool placeBeforeFirstUse(const char* name, ImVec2 usable)
{
    ImGuiWindowSettings* settings = settingsBeforeFirstUse(name);
    if (settings == nullptr)
        return false;
    const Place given{ImVec2(settings->Pos.x, settings->Pos.y),
                      ImVec2(settings->Size.x, settings->Size.y), settings->Collapsed};
    const Place place = reached(given, usable);
    if (samePlace(place, given))
        return false;
    settings->Pos = ImVec2ih(static_cast<short>(place.pos.x), static_cast<short>(place.pos.y));
    settings->Size = ImVec2ih(static_cast<short>(place.size.x), static_cast<short>(place.size.y));
    return true;
}

Place placeOf(const ImGuiWindow& window)
{
    return Place{window.Pos, window.SizeFull, window.Collapsed};
}

void moveTo(ImGuiWindow& window, const Place& place)
{
    if (!samePlace(place, placeOf(window))) {
        ImGui::SetWindowPos(&window, place.pos);
        ImGui::SetWindowSize(&window, place.size);
    }
}

// What the check follows from frame to frame, for one GUI context.
struct Watch {
    // A new context may come at the address of one gone: its frames start again.
    const ImGuiContext* context = nullptr;
    int frame = 0;
    ImVec2 viewSize;
    // The window's size changed, or the GUI is new: the panels are checked once they have their
    // size.
    bool due = false;
    // A panel was moved since the last check.
    bool moved = false;
};

} // namespace

void keepPanelsWithinReach(const char* mainPanel, const char* codeEditorPanel)
{
    static Watch watch;
    const ImGuiViewport* view = ImGui::GetMainViewport();
    // A minimised window has no size: the panels stay where they are for when it comes back.
    if (view->Size.x <= 0.0f || view->Size.y <= 0.0f)
        return;
    const ImGuiContext* context = ImGui::GetCurrentContext();
    const int frame = ImGui::GetFrameCount();
    const bool sameContext = watch.context == context && watch.frame < frame;
    if (!sameContext || watch.viewSize.x != view->Size.x || watch.viewSize.y != view->Size.y)
        watch = Watch{context, frame, view->Size, true, sameContext && watch.moved};
    watch.frame = frame;
    const ImVec2 mainUsable = usableSize(Panel::Main);
    const ImVec2 editorUsable = usableSize(Panel::CodeEditor);
    if (placeBeforeFirstUse(mainPanel, mainUsable))
        watch.moved = true;
    if (placeBeforeFirstUse(codeEditorPanel, editorUsable))
        watch.moved = true;
    if (!watch.due)
        return;
    ImGuiWindow* main = ImGui::FindWindowByName(mainPanel);
    ImGuiWindow* editor = ImGui::FindWindowByName(codeEditorPanel);
    // A panel that sizes itself to its widgets has its size only after its first frames.
    const auto sizing = [](const ImGuiWindow* w) {
        return w == nullptr || w->AutoFitFramesX > 0 || w->AutoFitFramesY > 0;
    };
    if (sizing(main) || sizing(editor))
        return;
    watch.due = false;
    const Place mainPlace = reached(placeOf(*main), mainUsable);
    Place editorPlace = reached(placeOf(*editor), editorUsable);
    const bool moved = watch.moved || !samePlace(mainPlace, placeOf(*main)) ||
                       !samePlace(editorPlace, placeOf(*editor));
    watch.moved = false;
    // Panels one of which hides the other, or that the check brought over one another, go side
    // by side as at the first start: the Code Editor right of the main panel, as narrow as it
    // must be to fit there, if it can.
    const bool hidden = covers(editorPlace, mainPlace) || covers(mainPlace, editorPlace);
    const bool broughtOver =
        overlap(editorPlace, mainPlace) && !overlap(placeOf(*editor), placeOf(*main));
    if (moved && (hidden || broughtOver)) {
        Place beside = editorPlace;
        beside.pos = ImVec2(mainPlace.pos.x + mainPlace.size.x + ImGui::GetStyle().ItemSpacing.x,
                            mainPlace.pos.y);
        beside.size.x = std::min(beside.size.x, view->Pos.x + view->Size.x - beside.pos.x);
        if (beside.size.x >= editorUsable.x)
            editorPlace = reached(beside, editorUsable);
    }
    moveTo(*main, mainPlace);
    moveTo(*editor, editorPlace);
}

void keepPanelUsable(Panel panel)
{
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowSizeConstraints(minimum(usableSize(panel), view->Size),
                                        ImVec2(FLT_MAX, FLT_MAX));
}
