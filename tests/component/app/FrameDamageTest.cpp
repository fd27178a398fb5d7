// What a frame changes of the one before it, found in the draw data of real Dear ImGui frames:
// nothing, the rectangle of what changed, or everything.

#include "FrameDamage.h"
#include "ImGuiHarness.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Two windows side by side, the second with a text field.
struct Scene {
    ImVec2 notePos{20.0f, 20.0f};
    char text[256] = "first line\nsecond line\nthird line\n";

    void draw()
    {
        ImGui::SetNextWindowPos(notePos);
        ImGui::SetNextWindowSize(ImVec2(200.0f, 100.0f));
        ImGui::Begin("Note");
        ImGui::Text("Welcome");
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(300.0f, 20.0f));
        ImGui::SetNextWindowSize(ImVec2(600.0f, 300.0f));
        ImGui::Begin("Editor");
        ImGui::InputTextMultiline("##text", text, sizeof text, ImVec2(-1.0f, -1.0f));
        ImGui::End();
    }
};

bool inside(const ImVec4& inner, const ImVec4& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.z <= outer.z && inner.w <= outer.w;
}

class FrameDamageOfFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        gui.frame();
        ASSERT_EQ(compare().extent, FrameDamage::Extent::Whole) << "the first frame";
        // Settled (windows show from their second frame), then the text field active with its
        // cursor after "first".
        for (int i = 0; i < 4; ++i)
            gui.frame();
        compare();
        gui.frame();
        ASSERT_EQ(compare().extent, FrameDamage::Extent::None);
        gui.clickAt(ImVec2(348.0f, 50.0f));
        compare();
    }

    FrameDamage::Change compare()
    {
        return damage.compare(*ImGui::GetDrawData());
    }

    Scene scene;
    ImGuiHarness gui{[this] { scene.draw(); }};
    FrameDamage damage;
};

TEST_F(FrameDamageOfFrames, TheSameFrameAgainChangesNothing)
{
    gui.frame(0.1f);
    EXPECT_EQ(compare().extent, FrameDamage::Extent::None);
}

// A typed character moves the rest of its line: that line's height, from the cursor on.
TEST_F(FrameDamageOfFrames, ATypedCharacterChangesItsLine)
{
    gui.type("e");
    const FrameDamage::Change change = compare();
    ASSERT_EQ(change.extent, FrameDamage::Extent::Part);
    const float line = ImGui::GetTextLineHeight();
    EXPECT_LE(change.rect.w - change.rect.y, line + 2.0f);
    EXPECT_TRUE(inside(change.rect, ImVec4(300.0f, 20.0f, 900.0f, 320.0f)));
    EXPECT_GE(change.rect.x, 330.0f) << "what stands before the cursor stays";
}

// The cursor's blink: its own thin rectangle.
TEST_F(FrameDamageOfFrames, ABlinkChangesTheCursorAlone)
{
    FrameDamage::Change change;
    for (int step = 0; step < 20; ++step) {
        gui.frame(0.1f);
        change = compare();
        if (change.extent != FrameDamage::Extent::None)
            break;
    }
    ASSERT_EQ(change.extent, FrameDamage::Extent::Part);
    EXPECT_LE(change.rect.z - change.rect.x, 4.0f);
    EXPECT_LE(change.rect.w - change.rect.y, ImGui::GetTextLineHeight() + 2.0f);
}

// A window moved: where it was and where it is.
TEST_F(FrameDamageOfFrames, AMovedWindowChangesBothPlaces)
{
    scene.notePos = ImVec2(40.0f, 400.0f);
    gui.frame();
    gui.frame();
    const FrameDamage::Change change = compare();
    ASSERT_EQ(change.extent, FrameDamage::Extent::Part);
    EXPECT_TRUE(inside(ImVec4(20.0f, 20.0f, 220.0f, 120.0f), change.rect));
    EXPECT_TRUE(inside(ImVec4(40.0f, 400.0f, 240.0f, 500.0f), change.rect));
}

// The same triangles in another order (a window brought to the front) count as changed.
TEST_F(FrameDamageOfFrames, AWindowBroughtToTheFrontChangesBoth)
{
    gui.clickAt(ImVec2(100.0f, 90.0f));
    const FrameDamage::Change change = compare();
    ASSERT_NE(change.extent, FrameDamage::Extent::None);
    if (change.extent == FrameDamage::Extent::Part) {
        EXPECT_TRUE(inside(ImVec4(20.0f, 20.0f, 220.0f, 120.0f), change.rect));
        EXPECT_TRUE(inside(ImVec4(300.0f, 20.0f, 900.0f, 320.0f), change.rect));
    }
}

TEST_F(FrameDamageOfFrames, AForgottenFrameChangesEverything)
{
    damage.forget();
    gui.frame(0.1f);
    EXPECT_EQ(compare().extent, FrameDamage::Extent::Whole);
}

// The frame loop compares a frame before the renderer has made the textures it asks for, as the
// font atlas's in the first frame: the comparison takes them as they are.
TEST(FrameDamageBeforeTheRenderer, ComparesFramesWhoseTexturesAreStillToBeMade)
{
    Scene scene;
    FrameDamage damage;
    std::vector<FrameDamage::Extent> extents;
    ImGuiHarness gui{[&scene] { scene.draw(); },
                     {},
                     [&] { extents.push_back(damage.compare(*ImGui::GetDrawData()).extent); }};
    gui.frame();
    gui.frame();
    ASSERT_EQ(extents.size(), 2u);
    EXPECT_EQ(extents[0], FrameDamage::Extent::Whole);
}

} // namespace
