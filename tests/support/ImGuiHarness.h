#pragma once

// Test support: a Dear ImGui context of its own, with no window or renderer behind it, fed the
// same input events a platform backend would send; scratch folders.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

// A new, empty folder that is the working directory until destroyed; then it goes, contents and
// all, and the previous working directory comes back.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const
    {
        return dir;
    }

private:
    std::string dir;
    std::string previous;
};

// A new, empty per-user state folder for the process (XDG_STATE_HOME; LOCALAPPDATA on
// Windows), apart from the working directory, until destroyed; then it goes, contents and all,
// and the variable's previous value comes back.
class StateFolder {
public:
    StateFolder();
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    const std::string& path() const
    {
        return dir;
    }

private:
    std::string dir;
    bool wasSet = false;
    std::string previous;
};

// Paths and names are UTF-8, as the editor's path field holds them, on every platform.

// Whole files as bytes. readFile throws when the file cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// The names in a folder, without "." and "..".
std::set<std::string> folderEntries(const std::string& folder = ".");
// A file of `size` bytes that takes no room on disk: a hole, all zeros.
void makeSparseFile(const std::string& path, std::uintmax_t size);

// Where an item was seen under the mouse: the bounds of the probe points that hovered it.
struct ItemBox {
    ImVec2 min;
    ImVec2 max;
    ImVec2 center() const
    {
        return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    }
};

class ImGuiHarness {
public:
    // `draw` is called between NewFrame and Render in every frame the harness runs,
    // `beforeFrame` before NewFrame, where the frame loop prepares the fonts, and `beforeRenderer`
    // after Render, before the renderer has made the textures the frame asks for, where the frame
    // loop compares the frame with the one before.
    explicit ImGuiHarness(std::function<void()> draw, std::function<void()> beforeFrame = {},
                          std::function<void()> beforeRenderer = {});
    ~ImGuiHarness();
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    void frame(float seconds = 1.0f / 60.0f);
    // The window's size, as the platform backend reports it, from the next frame on.
    void setDisplaySize(ImVec2 size)
    {
        displaySize = size;
    }

    // Finds the item `label` of window `windowName` by moving the mouse over the window until the
    // GUI reports that item hovered. While a widget is active nothing else can be hovered, so
    // locate what a test clicks before it clicks into a text field (positions are remembered).
    ItemBox locate(const char* windowName, const char* label);

    // Forgets where an item was seen, for a window that may show elsewhere next time.
    void forget(const char* windowName, const char* label);

    // A person's click: the mouse rests on the spot, then the button goes down and up, one frame
    // each. The resting frame is long enough that two clicks never make a double click.
    void click(const char* windowName, const char* label);
    void clickAt(ImVec2 pos);

    // UTF-8 text and '\n', all in one frame, as a fast typist's characters arrive.
    void type(const std::string& text);
    // A key pressed in one frame and released in the next, optionally with Ctrl or Shift held.
    void press(ImGuiKey key, bool ctrl = false, bool shift = false);
    // The same for a letter key, given as its capital: Dear ImGui before 1.87 names only a few.
    void pressLetter(char capital, bool ctrl = false);
    // A key held down for `frames` frames, long enough for it to repeat, then released.
    void hold(ImGuiKey key, int frames);
    // A key goes down or up, for the next frame to see.
    void setKey(ImGuiKey key, bool down);

    // Whether the window (a panel or a popup) was drawn in the last frame.
    bool windowShown(const char* name);

    // Runs one frame with the GUI's own text capture on and returns what the frame drew as text
    // (labels, field contents, text lines). The capture goes through the clipboard.
    std::string screenText();

    std::string clipboard() const;
    void setClipboard(const std::string& text);

    ImFontAtlas& fonts();

private:
    // One frame of `seconds`, with the GUI's text capture on while it draws if `captureText`.
    void runFrame(float seconds, bool captureText);

    // Input helpers: the one place that knows how each Dear ImGui line takes its input.
    void setMouse(ImVec2 pos, bool down);
    void setLetter(char capital, bool down);
    // Down in one frame, up in the next.
    void stroke(const std::function<void(bool)>& setDown, bool ctrl, bool shift = false);
    void setCtrl(bool down);
    void setShift(bool down);
    void addCharacters(const std::string& utf8);

    ImGuiID probe(ImVec2 pos);

    ImGuiContext* context;
    std::function<void()> draw;
    std::function<void()> beforeFrame;
    std::function<void()> beforeRenderer;
    std::map<ImGuiID, ItemBox> seen;
    // The context's own clipboard: the system's (Windows) is shared by tests running side by side.
    std::string clipboardText;
    ImVec2 displaySize{1280.0f, 720.0f};
};
