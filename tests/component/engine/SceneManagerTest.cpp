// The scene registry: its list after each operation, and each operation's console line.

#include "SceneManager.h"

#include "StreamCapture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

// Reads the registry's own fields, since the console lines alone can't show what the list holds or
// in which order. Both methods return references into the manager, so a result is good only while
// that manager lives.
struct SceneManagerInspector {
    static const std::vector<std::string>& scenes(const SceneManager& m)
    {
        return m.scenes;
    }
    static const std::string& currentScene(const SceneManager& m)
    {
        return m.currentScene;
    }
};

using namespace std::string_literals;

namespace {

enum class Op { Add, Remove, Render };

struct Step {
    Op op;
    // Unused for Render, where the table passes an empty string.
    std::string name;
};

struct Case {
    const char* title;
    std::vector<Step> steps;
    // A std::string rather than a C string, so that an expected zero byte counts: "a\0b"s keeps
    // three characters, where a plain literal would end at "a" and the later removal of "a" would
    // match it.
    std::string expectedOutput;
    std::vector<std::string> expectedScenes;
};

// Runs the steps and returns what reached standard output; each operation must flush the line
// it wrote.
std::string run(SceneManager& manager, const std::vector<Step>& steps)
{
    // One capture spans all the steps, so the result is their lines joined in the order they ran.
    StreamCapture out(std::cout);
    for (const Step& step : steps) {
        switch (step.op) {
        case Op::Add:
            manager.addScene(step.name);
            break;
        case Op::Remove:
            manager.removeScene(step.name);
            break;
        case Op::Render:
            manager.render();
            break;
        }
        // Checked inside the loop, after each step: a check at the end would miss a line that a
        // later step's flush pushed out. EXPECT rather than ASSERT, which can't be used in a
        // function that returns a value.
        EXPECT_EQ(out.unflushed(), "") << "left unflushed";
    }
    return out.take();
}

const Case kCases[] = {
    {"remove from an empty registry", {{Op::Remove, "Level1"}}, "Scene not found: Level1\n", {}},
    {"a repeated name goes whole with one line",
     {{Op::Add, "Level1"}, {Op::Add, "Level1"}, {Op::Remove, "Level1"}},
     "Adding scene: Level1\nAdding scene: Level1\nScene removed: Level1\n",
     {}},
    {"others keep their order",
     {{Op::Add, "Alpha"},
      {Op::Add, "Beta"},
      {Op::Add, "Alpha"},
      {Op::Add, "Gamma"},
      {Op::Remove, "Alpha"}},
     "Adding scene: Alpha\nAdding scene: Beta\nAdding scene: Alpha\nAdding scene: Gamma\n"
     "Scene removed: Alpha\n",
     {"Beta", "Gamma"}},
    {"removing twice",
     {{Op::Add, "Level1"}, {Op::Remove, "Level1"}, {Op::Remove, "Level1"}},
     "Adding scene: Level1\nScene removed: Level1\nScene not found: Level1\n",
     {}},
    {"names are case-sensitive",
     {{Op::Add, "Level1"}, {Op::Remove, "level1"}},
     "Adding scene: Level1\nScene not found: level1\n",
     {"Level1"}},
    {"no trimming, no prefix match",
     {{Op::Add, "Level1"}, {Op::Remove, "Level1 "}, {Op::Remove, "Level"}},
     "Adding scene: Level1\nScene not found: Level1 \nScene not found: Level\n",
     {"Level1"}},
    {"the empty name is a name like any other",
     {{Op::Add, ""}, {Op::Add, "A"}, {Op::Remove, ""}, {Op::Remove, ""}},
     "Adding scene: \nAdding scene: A\nScene removed: \nScene not found: \n",
     {"A"}},
    {"names with a zero byte compare whole",
     {{Op::Add, "a\0b"s}, {Op::Remove, "a"}},
     "Adding scene: a\0b\nScene not found: a\n"s,
     {"a\0b"s}},
    {"render reports the empty current scene",
     {{Op::Render, ""}, {Op::Add, "Level1"}, {Op::Add, "Level2"}, {Op::Render, ""}},
     "Rendering scene: \nAdding scene: Level1\nAdding scene: Level2\nRendering scene: \n",
     {"Level1", "Level2"}},
};

} // namespace

TEST(SceneManager, OperationsReportAndKeepOrder)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // A new registry for each case, so no scene carries over from the case before.
        SceneManager manager;
        // Must come before the two checks below, which look at the state these steps leave.
        EXPECT_EQ(run(manager, c.steps), c.expectedOutput);
        EXPECT_EQ(SceneManagerInspector::scenes(manager), c.expectedScenes);
        // Neither adding nor rendering selects a scene, which is why the expected render lines end
        // right after the colon and space.
        EXPECT_EQ(SceneManagerInspector::currentScene(manager), "");
    }
}
