// When the frame loop draws: the editor's GUI run as main's loop runs it, on a simulated clock,
// with no input while it rests; what Dear ImGui changes with time must still come on time.

#include "FrameSchedule.h"
#include "CaretRest.h"
#include "CodeEditorFixture.h"
#include "EditorFrame.h"
#include "FileManager.h"

#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace editor_test;

constexpr double kFrameTime = 1.0 / 60.0;

// main's frame loop on a simulated clock: a frame whenever one is due, otherwise a wait as long
// as the schedule allows, which no event cuts short.
struct SimulatedLoop {
    explicit SimulatedLoop(ImGuiHarness& gui) : gui(gui) {}

    // Input reached the window; the harness has just drawn the frames that took it.
    void input()
    {
        schedule.inputArrived();
        caretRest.inputArrived(now);
        lastFrame = now - kFrameTime;
    }

    // Runs the loop for `seconds` without input; `eachTimeRound` runs at the top of the loop, as a
    // component that states a deadline would. Gives the times of the frames drawn.
    std::vector<double> rest(double seconds, const std::function<void()>& eachTimeRound = {})
    {
        std::vector<double> frames;
        const double until = now + seconds;
        while (now < until) {
            if (eachTimeRound)
                eachTimeRound();
            if (schedule.frameDue(now)) {
                caretRest.prepareFrame(ImGui::GetIO(), now, lastFrame);
                gui.frame(static_cast<float>(now - lastFrame));
                schedule.frameDrawn(now);
                lastFrame = now;
                frames.push_back(now);
                vertexCounts.push_back(ImGui::GetDrawData()->TotalVtxCount);
                now += frameCost;
                continue;
            }
            const double wait = schedule.waitSeconds(now);
            EXPECT_GT(wait, 0.0);
            // A wait for nothing but an event outlasts the rest.
            now = wait == FrameSchedule::kNever ? until : now + wait;
        }
        return frames;
    }

    ImGuiHarness& gui;
    FrameSchedule schedule;
    CaretRest caretRest;
    double now = 100.0;
    double lastFrame = now - kFrameTime;
    // How long a frame takes to build and draw.
    double frameCost = kFrameTime;
    // Of each frame drawn by rest(): how much it drew.
    std::vector<int> vertexCounts;
};

// Each frame's time after the one before.
std::vector<double> gaps(const std::vector<double>& frames)
{
    std::vector<double> between;
    for (std::size_t i = 1; i < frames.size(); ++i)
        between.push_back(frames[i] - frames[i - 1]);
    return between;
}

// Frames one after the other, with no wait between them.
bool continuous(const std::vector<double>& frames)
{
    for (double gap : gaps(frames))
        if (gap > kFrameTime * 1.5)
            return false;
    return true;
}

// A first start in a folder without imgui.ini: the frames that settle the new panels, then
// nothing but the layout's save, IniSavingRate later.
TEST(FrameSchedule, FirstStartSettlesThenSavesTheLayoutOnTime)
{
    TempDir dir;
    FileManager fileManager;
    CodeEditor codeEditor;
    ImGuiHarness gui([&] { renderEditorFrame(fileManager, codeEditor); });
    ImGui::GetIO().IniFilename = "imgui.ini";
    const float savingRate = ImGui::GetIO().IniSavingRate;
    SimulatedLoop loop(gui);

    const std::vector<double> settling = loop.rest(savingRate - 0.1);
    ASSERT_FALSE(settling.empty());
    EXPECT_TRUE(continuous(settling));
    EXPECT_LT(settling.back() - settling.front(), 0.2);
    EXPECT_FALSE(fileExists("imgui.ini"));

    const std::vector<double> saved = loop.rest(10.0);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NEAR(saved[0] - settling.front(), savingRate, 0.01);
    EXPECT_TRUE(fileExists("imgui.ini"));
    EXPECT_NE(readFile("imgui.ini").find("[Window][Code Editor]"), std::string::npos);
}

class FrameScheduleOfThePanel : public CodeEditorPanel {
protected:
    void SetUp() override
    {
        CodeEditorPanel::SetUp();
        // No field active, past the first start's layout save.
        gui.clickAt(ImVec2(1270.0f, 710.0f));
        loop.input();
        loop.rest(10.0);
    }

    SimulatedLoop loop{gui};
};

// While the text field is active its cursor blinks: shown 0.8 s, hidden 0.4 s, and a frame at
// each change, none between.
TEST_F(FrameScheduleOfThePanel, CursorBlinksOnTimeWhileTheTextFieldIsActive)
{
    edit({chars("abc")});
    loop.input();
    const std::vector<double> frames = loop.rest(4.0);
    const std::size_t settled = FrameSchedule::kSettleFrames;
    ASSERT_GT(frames.size(), settled + 4);
    const std::vector<double> blinks(frames.begin() + settled - 1, frames.end());
    const std::vector<int> drawn(loop.vertexCounts.end() - blinks.size(), loop.vertexCounts.end());

    // Hidden 1.1 s after the frame of the edit; then 0.4 s hidden, 0.8 s shown.
    const std::vector<double> between = gaps(blinks);
    ASSERT_EQ(between.size(), 6u);
    EXPECT_NEAR(between[0], 1.1 - (settled + 1) * kFrameTime, 0.01);
    for (std::size_t i = 1; i < between.size(); ++i)
        EXPECT_NEAR(between[i], i % 2 == 1 ? 0.4 : 0.8, 0.01) << "blink " << i;
    // Each frame shows the cursor changed: more drawn while it shows.
    for (std::size_t i = 1; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i] > drawn[i - 1], i % 2 == 0) << "blink " << i;
}

// The cursor blinks for a while after the last input, then rests, shown, and the loop draws
// nothing more; the next input sets it blinking again, shown first.
TEST_F(FrameScheduleOfThePanel, CursorRestsShownAfterTheBlinkingTime)
{
    edit({chars("abc")});
    loop.input();
    const double edited = loop.now;
    const std::vector<double> frames = loop.rest(CaretRest::kBlinkFor + 20.0);
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.back(), edited + CaretRest::kBlinkFor);
    EXPECT_LT(frames.back(), edited + CaretRest::kBlinkFor + 1.21);
    const int restingCount = loop.vertexCounts.back();
    // Shown: as much drawn as in the frames the cursor showed in, more than while it hid.
    const auto [fewest, most] =
        std::minmax_element(loop.vertexCounts.begin(), loop.vertexCounts.end());
    EXPECT_LT(*fewest, restingCount);
    EXPECT_EQ(*most, restingCount);

    loop.vertexCounts.clear();
    gui.press(ImGuiKey_End);
    loop.input();
    const std::vector<double> again = loop.rest(1.3);
    ASSERT_GE(again.size(), FrameSchedule::kSettleFrames + 1);
    EXPECT_EQ(loop.vertexCounts.front(), restingCount);
    EXPECT_LT(loop.vertexCounts.back(), restingCount) << "blinking again: hidden in time";
}

// A question's dimming of the window fades in, and out after the answer, with no input meanwhile.
TEST_F(FrameScheduleOfThePanel, QuestionDimmingFadesWithoutInput)
{
    writeFile("doc.txt", "text\n");
    load("doc.txt");
    edit({chars("!")});
    const struct {
        const char* title;
        std::function<void()> act;
        float dimmed;
        bool asking;
    } steps[] = {
        {"asked", [&] { gui.click(kPanel, "Load"); }, 1.0f, true},
        {"answered", [&] { gui.press(ImGuiKey_Escape); }, 0.0f, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.title);
        step.act();
        loop.input();
        const std::vector<double> frames = loop.rest(2.0);
        EXPECT_TRUE(continuous(frames));
        EXPECT_EQ(ImGui::GetCurrentContext()->DimBgRatio, step.dimmed);
        EXPECT_EQ(gui.windowShown(kLoadQuestion), step.asking);
    }
}

// A key held down repeats, a frame each time round, until it is let go.
TEST_F(FrameScheduleOfThePanel, HeldKeyRepeatsUntilReleased)
{
    edit({chars("abcdefgh")});
    gui.setKey(ImGuiKey_Backspace, true);
    loop.input();
    const std::vector<double> held = loop.rest(1.0);
    EXPECT_TRUE(continuous(held));
    EXPECT_GE(held.size(), 59u);
    gui.setKey(ImGuiKey_Backspace, false);
    loop.input();
    EXPECT_LE(loop.rest(1.0).size(), FrameSchedule::kSettleFrames + 1);
    EXPECT_EQ(editorText(), "");
}

// On a machine that draws a frame in a millisecond, a held key draws one frame each refresh of
// the display, no more; the first frame after a rest comes at once.
TEST_F(FrameScheduleOfThePanel, HeldKeyDrawsAFrameEachRefreshAtMost)
{
    constexpr double kRefresh = 1.0 / 75.0;
    loop.schedule.setFramePeriod(kRefresh);
    loop.frameCost = 0.001;
    edit({chars("abcdefgh")});
    gui.setKey(ImGuiKey_Backspace, true);
    loop.input();
    EXPECT_TRUE(loop.schedule.frameDue(loop.now));
    const std::vector<double> held = loop.rest(1.0);
    EXPECT_GE(held.size(), 74u);
    EXPECT_LE(held.size(), 76u);
    for (double gap : gaps(held))
        EXPECT_GE(gap, kRefresh - 1e-9);
    gui.setKey(ImGuiKey_Backspace, false);
    loop.input();
    loop.rest(1.0);
    EXPECT_EQ(editorText(), "");
}

// A component's deadline, stated each time round until the frame it asked for: that one frame,
// just after the deadline, and waits no longer than the longest one before it.
TEST_F(FrameScheduleOfThePanel, ComponentDeadlineGetsOneFrame)
{
    const double deadline = loop.now + 2.0;
    const std::vector<double> frames = loop.rest(4.0, [&] {
        if (loop.lastFrame < deadline)
            loop.schedule.drawBy(deadline);
    });
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GE(frames[0], deadline);
    EXPECT_LT(frames[0], deadline + 0.01);
}

} // namespace
