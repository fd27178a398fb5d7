// Where the frame puts the panels that imgui.ini places out of reach.

#include "EditorFrame.h"
#include "CodeEditor.h"
#include "FileManager.h"
#include "ImGuiHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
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

// In a window of 1280 x 720, whose panels' title bars are 19 high: a panel whose title bar is
// wholly inside stays where imgui.ini puts it; any other is moved the least that shows it whole,
// cut to the window's size where it is larger.
TEST(EditorFrame, PanelsOutOfReachComeIntoView)
{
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
        {"larger than the window", {-10, -10, 2000, 1000}, {0, 0, 1280, 720}},
        {"collapsed, far off", {-20000, 20000, 600, 320, true}, {0, 701, 600, 320, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileManager files;
        CodeEditor editor;
        ImGuiHarness gui([&] { renderEditorFrame(files, editor); });
        const std::string ini =
            iniSection("VelkorGameEngine", c.ini) + iniSection("Code Editor", c.ini);
        ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());

        gui.frame();
        gui.frame();

        const std::map<std::string, Placement> shown = iniPlacements();
        ASSERT_EQ(shown.count("VelkorGameEngine"), 1u);
        ASSERT_EQ(shown.count("Code Editor"), 1u);
        EXPECT_EQ(shown.at("VelkorGameEngine"), c.shown);
        EXPECT_EQ(shown.at("Code Editor"), c.shown);
    }
}

} // namespace
