// Where the frame puts the panels that imgui.ini places out of reach.

#include "EditorFrame.h"
#include "CodeEditor.h"
#include "FileManager.h"
#include "ImGuiHarness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Placement {
    int x, y, w, h;
    bool collapsed = false;
    bool operator==(const Placement& other) const
    {
        return x == other.x && y == other.y && w == other.w && h == other.h &&
               collapsed == other.collapsed;
    }
};

std::ostream& operator<<(std::ostream& out, const Placement& p)
{
    return out << "Pos=" << p.x << "," << p.y << " Size=" << p.w << "," << p.h
               << (p.collapsed ? " collapsed" : "");
}

std::string iniSection(const char* name, const Placement& p)
{
    std::ostringstream text;
    text << "[Window][" << name << "]\nPos=" << p.x << "," << p.y << "\nSize=" << p.w << "," << p.h
         << "\nCollapsed=" << (p.collapsed ? 1 : 0) << "\n\n";
    return text.str();
}

// The panels as Dear ImGui would write them into imgui.ini now.
std::map<std::string, Placement> iniPlacements()
{
    std::map<std::string, Placement> found;
    std::istringstream ini(ImGui::SaveIniSettingsToMemory());
    std::string line;
    std::string name;
    while (std::getline(ini, line)) {
        char title[64] = {};
        int a = 0;
        int b = 0;
        if (std::sscanf(line.c_str(), "[Window][%63[^]]]", title) == 1)
            name = title;
        else if (std::sscanf(line.c_str(), "Pos=%d,%d", &a, &b) == 2)
            found[name].x = a, found[name].y = b;
        else if (std::sscanf(line.c_str(), "Size=%d,%d", &a, &b) == 2)
            found[name].w = a, found[name].h = b;
        else if (std::sscanf(line.c_str(), "Collapsed=%d", &a) == 1)
            found[name].collapsed = a != 0;
    }
    return found;
}

// The least sizes at which the panels' widgets can be used, in Dear ImGui's default font and
// style: the main panel's welcome line and two buttons; the Code Editor's 40 columns and its
// text field's 16 lines with the path field and the buttons.
const Placement kMainLeast{0, 0, 205, 94};
const Placement kEditorLeast{0, 0, 296, 295};

// Where a panel's title bar is wholly inside a window of `width` x `height`.
bool titleBarInside(const Placement& p, int width, int height)
{
    constexpr int kTitleBar = 19;
    return p.x >= 0 && p.y >= 0 && p.x + p.w <= width && p.y + kTitleBar <= height;
}

bool covers(const Placement& over, const Placement& under)
{
    return over.x <= under.x && over.y <= under.y && over.x + over.w >= under.x + under.w &&
           over.y + over.h >= under.y + under.h;
}

// In a window of 1280 x 720, whose panels' title bars are 19 high: a panel whose title bar is
// wholly inside stays where imgui.ini puts it; any other is moved the least that shows it whole,
// cut to the window's size where it is larger; one smaller than its widgets need is made that
// large; one that would hide the other goes beside it.
TEST(EditorFrame, PanelsOutOfReachComeIntoView)
{
    const Placement main{0, 0, 250, 100};
    struct Case {
        const char* name;
        Placement ini;
        Placement shown;
    };
    const std::vector<Case> cases = {
        {"inside", {340, 20, 600, 320}, {340, 20, 600, 320}},
        {"its title bar inside, its lower part below the window",
         {340, 600, 600, 320},
         {340, 600, 600, 320}},
        {"its title bar on the last row inside", {0, 701, 600, 320}, {0, 701, 600, 320}},
        {"far off, below and to the left", {-20000, 20000, 600, 320}, {0, 400, 600, 320}},
        // Dear ImGui keeps a position in 16 bits: this reads as 31072,-31073.
        {"far off, beyond what a position holds", {-100000, 99999, 600, 320}, {680, 0, 600, 320}},
        {"off to the right", {2000, 100, 600, 320}, {680, 100, 600, 320}},
        {"partly beyond the right edge", {1000, 100, 600, 320}, {680, 100, 600, 320}},
        {"a little above the top", {100, -5, 600, 320}, {100, 0, 600, 320}},
        {"its title bar cut by the bottom edge", {100, 710, 600, 320}, {100, 400, 600, 320}},
        {"larger than the window, over the main panel: beside it",
         {-10, -10, 2000, 1000},
         {258, 0, 1022, 720}},
        {"collapsed, far off", {-20000, 20000, 600, 320, true}, {0, 701, 600, 320, true}},
        {"Size=1,1", {400, 100, 1, 1}, {400, 100, kEditorLeast.w, kEditorLeast.h}},
        {"Size=1,1 at the bottom right",
         {1279, 719, 1, 1},
         {1280 - kEditorLeast.w, 720 - kEditorLeast.h, kEditorLeast.w, kEditorLeast.h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileManager files;
        CodeEditor editor;
        ImGuiHarness gui([&] { renderEditorFrame(files, editor); });
        const std::string ini =
            iniSection("VelkorGameEngine", main) + iniSection("Code Editor", c.ini);
        ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());

        gui.frame();
        gui.frame();

        const std::map<std::string, Placement> shown = iniPlacements();
        ASSERT_EQ(shown.count("VelkorGameEngine"), 1u);
        ASSERT_EQ(shown.count("Code Editor"), 1u);
        EXPECT_EQ(shown.at("VelkorGameEngine"), main);
        EXPECT_EQ(shown.at("Code Editor"), c.shown);
    }
}

// Whatever the window's size went through, and at a first start on a small screen, both panels
// end within reach, side by side, as large as their widgets need, and imgui.ini says so.
TEST(EditorFrame, PanelsStayWithinReachAsTheWindowChangesSize)
{
    struct Case {
        const char* name;
        std::string ini;
        std::vector<ImVec2> sizes; // the first from the start on
    };
    const Placement main{0, 0, 250, 100};
    const std::string bothAt18 = iniSection("VelkorGameEngine", {-18, -18, 250, 100}) +
                                 iniSection("Code Editor", {-18, -18, 600, 320});
    const std::vector<Case> cases = {
        {"shrunk to 1x1, then grown", "", {{1280, 720}, {1, 1}, {20, 20}, {100, 40}, {1500, 850}}},
        {"a first start on an 800 x 600 screen", "", {{798, 575}}},
        {"imgui.ini with both panels at -18,-18", bothAt18, {{1500, 850}}},
        {"imgui.ini with Size=1,1",
         iniSection("VelkorGameEngine", {60, 60, 1, 1}) +
             iniSection("Code Editor", {300, 60, 1, 1}),
         {{1280, 720}}},
        {"minimised and back",
         iniSection("VelkorGameEngine", main) + iniSection("Code Editor", {300, 60, 640, 320}),
         {{1280, 720}, {0, 0}, {1280, 720}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileManager files;
        CodeEditor editor;
        ImGuiHarness gui([&] { renderEditorFrame(files, editor); });
        ImGui::LoadIniSettingsFromMemory(c.ini.c_str(), c.ini.size());
        for (const ImVec2 size : c.sizes) {
            gui.setDisplaySize(size);
            for (int i = 0; i < 4; ++i)
                gui.frame();
        }

        const int width = static_cast<int>(c.sizes.back().x);
        const int height = static_cast<int>(c.sizes.back().y);
        const std::map<std::string, Placement> shown = iniPlacements();
        const Placement& mainShown = shown.at("VelkorGameEngine");
        const Placement& editorShown = shown.at("Code Editor");
        for (const auto& [placement, least] :
             {std::pair(mainShown, kMainLeast), std::pair(editorShown, kEditorLeast)}) {
            SCOPED_TRACE(::testing::PrintToString(placement));
            EXPECT_TRUE(titleBarInside(placement, width, height));
            EXPECT_GE(placement.w, std::min(least.w, width));
            EXPECT_GE(placement.h, std::min(least.h, height));
        }
        EXPECT_FALSE(covers(editorShown, mainShown) || covers(mainShown, editorShown))
            << mainShown << " " << editorShown;
        // imgui.ini holds where the panels are.
        for (const char* name : {"VelkorGameEngine", "Code Editor"}) {
            const ImGuiWindow* window = ImGui::FindWindowByName(name);
            const Placement now{static_cast<int>(window->Pos.x), static_cast<int>(window->Pos.y),
                                static_cast<int>(window->SizeFull.x),
                                static_cast<int>(window->SizeFull.y)};
            EXPECT_EQ(shown.at(name), now) << name;
        }
        if (std::string(c.name) == "minimised and back") {
            EXPECT_EQ(editorShown, (Placement{300, 60, 640, 320}));
        }
    }
}

// However a panel is made smaller (a drag of its corner sets its size as this does), it keeps
// what its widgets need, cut to the window.
TEST(EditorFrame, PanelsKeepTheSizeTheirWidgetsNeed)
{
    FileManager files;
    CodeEditor editor;
    ImGuiHarness gui([&] { renderEditorFrame(files, editor); });
    for (const ImVec2 window : {ImVec2(1280, 720), ImVec2(200, 150)}) {
        SCOPED_TRACE(window.x);
        gui.setDisplaySize(window);
        gui.frame();
        gui.frame();
        ImGui::SetWindowSize("VelkorGameEngine", ImVec2(20, 20));
        ImGui::SetWindowSize("Code Editor", ImVec2(20, 20));
        gui.frame();
        const std::map<std::string, Placement> shown = iniPlacements();
        const int width = static_cast<int>(window.x);
        const int height = static_cast<int>(window.y);
        EXPECT_EQ(shown.at("VelkorGameEngine").w, std::min(kMainLeast.w, width));
        EXPECT_EQ(shown.at("VelkorGameEngine").h, std::min(kMainLeast.h, height));
        EXPECT_EQ(shown.at("Code Editor").w, std::min(kEditorLeast.w, width));
        EXPECT_EQ(shown.at("Code Editor").h, std::min(kEditorLeast.h, height));
    }
}

} // namespace
