// Test support: a headless Dear ImGui context fed input events as a platform backend sends them;
// scratch folders and whole files.

#include "ImGuiHarness.h"
#include "HeadlessTextures.h"

#include "FileRead.h"
#include "ImGuiVersion.h"
#include "Utf8Path.h"

#include <imgui_internal.h>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A new, empty folder of the test's own in the system's temporary folder.
std::string newScratchFolder(const std::string& prefix)
{
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    // create_directory is both the test and the claim: it returns false when the name is taken,
    // and the loop then draws another number, so two test runs at once cannot share a folder.
    // Other failures throw from the call itself. Attempts count from 0 to 100, so the 101st taken
    // name gives up.
    for (int attempt = 0;; ++attempt) {
        const fs::path candidate = base / (prefix + std::to_string(random()));
        if (fs::create_directory(candidate))
            return candidate.string();
        if (attempt == 100)
            throw std::runtime_error("cannot make a folder in " + base.string());
    }
}

#ifdef _WIN32
constexpr wchar_t kStateVariable[] = L"LOCALAPPDATA";

bool readStateVariable(std::string& value)
{
    // An environment variable on Windows holds at most 32767 characters, so this buffer has room
    // for the longest one and its terminator.
    std::wstring text(32768, L'\0');
    const DWORD length =
        GetEnvironmentVariableW(kStateVariable, &text[0], static_cast<DWORD>(text.size()));
    // A length of 0 stands for an unset variable and for an empty one alike. When the buffer is
    // too small the call returns the size it needs, which is at least the buffer's size.
    if (length == 0 || length >= text.size())
        return false;
    text.resize(length);
    value = utf8Text(fs::path(text));
    return true;
}

void writeStateVariable(const std::string* value)
{
    // A null value removes the variable. The temporary wide string lives until the end of the
    // whole call, so its pointer stays valid while the call reads it.
    SetEnvironmentVariableW(kStateVariable,
                            value ? fileSystemPath(*value).wstring().c_str() : nullptr);
}
#else
constexpr char kStateVariable[] = "XDG_STATE_HOME";

bool readStateVariable(std::string& value)
{
    // An empty variable still counts as set here and is later put back as empty; only a null
    // result means there was none.
    const char* text = std::getenv(kStateVariable);
    if (text == nullptr)
        return false;
    value = text;
    return true;
}

void writeStateVariable(const std::string* value)
{
    if (value)
        setenv(kStateVariable, value->c_str(), 1);
    else
        unsetenv(kStateVariable);
}
#endif

} // namespace

TempDir::TempDir()
{
    // The working folder is read before it changes, because the destructor must return to it.
    // Relative paths in a test then fall inside the new folder.
    previous = fs::current_path().string();
    dir = newScratchFolder("velkor-test-");
    fs::current_path(dir);
}

TempDir::~TempDir()
{
    std::error_code error;
    // The process leaves the folder before removing it, since a current folder cannot be removed
    // on every platform. Both calls report through an error code, so that the destructor does not
    // throw.
    fs::current_path(previous, error);
    if (error)
        return; // leave the folder rather than remove it from an unknown place
    fs::remove_all(dir, error);
}

StateFolder::StateFolder()
{
    dir = utf8Text(fs::path(newScratchFolder("velkor-state-")));
    // The old value must be read before the new one overwrites it. wasSet keeps an unset variable
    // apart from an empty one, so that the destructor can remove it rather than set it to nothing.
    wasSet = readStateVariable(previous);
    writeStateVariable(&dir);
}

StateFolder::~StateFolder()
{
    writeStateVariable(wasSet ? &previous : nullptr);
    std::error_code ignored;
    fs::remove_all(fileSystemPath(dir), ignored);
}

void makeSparseFile(const std::string& path, std::uintmax_t size)
{
#ifdef _WIN32
    // std::filesystem::resize_file stops at 2 GiB here, and NTFS would reserve the room
    // unless the file is marked sparse first.
    const std::wstring name = fileSystemPath(path).wstring();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + path);
    DWORD returned = 0;
    // The result is ignored: on a file system without sparse files the request fails, and the file
    // still gets its size below.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts or extends the file at the current position, so the position has to be
    // moved first.
    const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!sized)
        throw std::runtime_error("cannot size " + path);
#else
    // truncate does not create a file, so an empty one is written first. Extending it leaves a
    // hole that reads as zeros.
    writeFile(path, "");
    if (truncate(path.c_str(), static_cast<off_t>(size)) != 0)
        throw std::system_error(errno, std::generic_category(), "truncate " + path);
#endif
}

std::string readFile(const std::string& path)
{
    std::string bytes;
    if (const std::error_code error = readWholeFile(path, bytes))
        throw std::runtime_error("cannot read " + path + ": " + error.message());
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps each LF as it is, where Windows would otherwise write CRLF; tests compare
    // these bytes exactly.
    std::ofstream out(fileSystemPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last buffered bytes, so the check comes after it and covers a failed
    // open, write or flush.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path)
{
    std::error_code ignored;
    // The link itself is looked at, not its target, so a link that points nowhere still counts as
    // existing.
    return fs::exists(fs::symlink_status(fileSystemPath(path), ignored));
}

std::set<std::string> folderEntries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fileSystemPath(folder)))
        names.insert(utf8Text(entry.path().filename()));
    return names;
}

ImGuiHarness::ImGuiHarness(std::function<void()> draw, std::function<void()> beforeFrame,
                           std::function<void()> beforeRenderer)
    : draw(std::move(draw)), beforeFrame(std::move(beforeFrame)),
      beforeRenderer(std::move(beforeRenderer))
{
    // CreateContext leaves an already current context in place, so the new one is made current by
    // hand for the setup below, and the earlier one is put back at the end.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);

    ImGuiIO& io = ImGui::GetIO();
    // Without an ini file, window positions neither carry over from another run nor get written
    // into the test's folder.
    io.IniFilename = nullptr;
    io.DisplaySize = displaySize;
    io.DeltaTime = 1.0f / 60.0f;
    // As the editor's renderer: from 1.92 on, the atlas makes glyphs when they are first drawn.
    renderWithoutWindow(io);
#if VELKOR_IMGUI_HAS_PLATFORM_CLIPBOARD
    ImGuiPlatformIO& platform = ImGui::GetPlatformIO();
    // Dear ImGui keeps this pointer to a member, so the harness has to stay at one address for as
    // long as its context lives.
    platform.Platform_ClipboardUserData = &clipboardText;
    platform.Platform_GetClipboardTextFn = [](ImGuiContext*) {
        return static_cast<std::string*>(ImGui::GetPlatformIO().Platform_ClipboardUserData)
            ->c_str();
    };
    platform.Platform_SetClipboardTextFn = [](ImGuiContext*, const char* text) {
        *static_cast<std::string*>(ImGui::GetPlatformIO().Platform_ClipboardUserData) = text;
    };
#else
    io.ClipboardUserData = &clipboardText;
    io.GetClipboardTextFn = [](void* text) { return static_cast<std::string*>(text)->c_str(); };
    io.SetClipboardTextFn = [](void* text, const char* newText) {
        *static_cast<std::string*>(text) = newText;
    };
#endif
#if !VELKOR_IMGUI_HAS_NAMED_KEYS
    // With each key mapped to its own number, setKey's lookup through KeyMap ends at
    // KeysDown[key].
    for (int key = 0; key < ImGuiKey_COUNT; ++key)
        io.KeyMap[key] = key;
#endif

    if (previous != nullptr)
        ImGui::SetCurrentContext(previous);
}

ImGuiHarness::~ImGuiHarness()
{
    ImGui::DestroyContext(context);
}

// The set functions from here to addCharacters only change or queue input of the current context.
// The caller makes this harness's context current first and runs a frame afterwards for the
// widgets to see it.
void ImGuiHarness::setMouse(ImVec2 pos, bool down)
{
    ImGuiIO& io = ImGui::GetIO();
#if VELKOR_IMGUI_HAS_INPUT_QUEUE
    io.AddMousePosEvent(pos.x, pos.y);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, down);
#else
    io.MousePos = pos;
    io.MouseDown[ImGuiMouseButton_Left] = down;
#endif
}

void ImGuiHarness::setKey(ImGuiKey key, bool down)
{
    ImGuiIO& io = ImGui::GetIO();
#if VELKOR_IMGUI_HAS_INPUT_QUEUE
    io.AddKeyEvent(key, down);
#else
    io.KeysDown[io.KeyMap[key]] = down;
#endif
}

void ImGuiHarness::setLetter(char capital, bool down)
{
#if VELKOR_IMGUI_HAS_NAMED_KEYS
    // The letter keys are consecutive, so 'C' gives ImGuiKey_A + 2, which is ImGuiKey_C. Only 'A'
    // to 'Z' are valid here.
    setKey(static_cast<ImGuiKey>(ImGuiKey_A + (capital - 'A')), down);
#else
    // The GLFW backend's index of a letter key, as the editor reads it: the capital's code.
    ImGui::GetIO().KeysDown[static_cast<unsigned char>(capital)] = down;
#endif
}

void ImGuiHarness::setCtrl(bool down)
{
    ImGuiIO& io = ImGui::GetIO();
#if VELKOR_IMGUI_HAS_KEY_CHORDS
    io.AddKeyEvent(ImGuiMod_Ctrl, down);
#elif VELKOR_IMGUI_HAS_INPUT_QUEUE
    io.AddKeyEvent(ImGuiKey_ModCtrl, down);
#else
    io.KeyCtrl = down;
#endif
}

void ImGuiHarness::setShift(bool down)
{
    ImGuiIO& io = ImGui::GetIO();
#if VELKOR_IMGUI_HAS_KEY_CHORDS
    io.AddKeyEvent(ImGuiMod_Shift, down);
#elif VELKOR_IMGUI_HAS_INPUT_QUEUE
    io.AddKeyEvent(ImGuiKey_ModShift, down);
#else
    io.KeyShift = down;
#endif
}

void ImGuiHarness::addCharacters(const std::string& utf8)
{
    ImGui::GetIO().AddInputCharactersUTF8(utf8.c_str());
}

void ImGuiHarness::runFrame(float seconds, bool captureText)
{
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = displaySize;
    io.DeltaTime = seconds;
    // This hook runs after the display size and time step are set, so it can still change them
    // before NewFrame reads them.
    if (beforeFrame)
        beforeFrame();
    ImGui::NewFrame();
    if (captureText)
        ImGui::LogToClipboard();
    draw();
    if (captureText)
        ImGui::LogFinish();
    ImGui::Render();
    // This hook runs between Render and takeTextures, so it sees the texture requests of the frame
    // before they are marked as done.
    if (beforeRenderer)
        beforeRenderer();
    takeTextures();
}

void ImGuiHarness::frame(float seconds)
{
    runFrame(seconds, false);
}

std::string ImGuiHarness::screenText()
{
    // The text travels through the clipboard and replaces what a test had put there; a test that
    // pastes sets its clipboard after this call. The call also advances the panel by one frame.
    runFrame(1.0f / 60.0f, true);
    return clipboard();
}

ImFontAtlas& ImGuiHarness::fonts()
{
    return *context->IO.Fonts;
}

std::string ImGuiHarness::clipboard() const
{
    ImGui::SetCurrentContext(context);
    const char* text = ImGui::GetClipboardText();
    return text != nullptr ? text : "";
}

void ImGuiHarness::setClipboard(const std::string& text)
{
    ImGui::SetCurrentContext(context);
    ImGui::SetClipboardText(text.c_str());
}

ImGuiID ImGuiHarness::probe(ImVec2 pos)
{
    ImGui::SetCurrentContext(context);
    setMouse(pos, false);
    frame();
    const ImGuiID id = context->HoveredId;
    if (id != 0) {
        // An item's box grows from the points that hit it. Hits at x 9 and 12 give a box from 9 to
        // 12 with its center at 10.5, so the box stays inside a rectangular item and its center
        // can be clicked.
        auto [it, fresh] = seen.try_emplace(id, ItemBox{pos, pos});
        if (!fresh) {
            ItemBox& box = it->second;
            box.min = ImVec2(std::min(box.min.x, pos.x), std::min(box.min.y, pos.y));
            box.max = ImVec2(std::max(box.max.x, pos.x), std::max(box.max.y, pos.y));
        }
    }
    return id;
}

ItemBox ImGuiHarness::locate(const char* windowName, const char* label)
{
    ImGui::SetCurrentContext(context);
    ImGuiWindow* window = ImGui::FindWindowByName(windowName);
    if (window == nullptr) {
        frame();
        window = ImGui::FindWindowByName(windowName);
    }
    if (window == nullptr)
        throw std::runtime_error(std::string("no window named ") + windowName);

    const ImGuiID id = window->GetID(label);
    // A box found once is reused without running a frame, even if it was met while looking for
    // another label. An item that has moved since must be passed to forget first.
    if (auto it = seen.find(id); it != seen.end())
        return it->second;
    // While one widget is active, the others do not report being hovered, and the scan would miss
    // them.
    if (context->ActiveId != 0)
        throw std::runtime_error(std::string("cannot look for ") + label +
                                 " while a widget is active");

    // Three units is finer than any gap between items and than any item's height or width.
    constexpr float step = 3.0f;
    const ImRect area = window->InnerRect;
    const float left = window->DC.CursorStartPos.x + 1.0f;

    // Items start at the content's left edge, each row below the last: go down that edge first,
    std::vector<ImGuiID> rowItems;
    // This pass goes down the whole edge even after it meets the wanted item, so that each box
    // here spans its item's height and its center gives a good y for the second pass.
    for (float y = area.Min.y + 1.0f; y < area.Max.y; y += step) {
        const ImGuiID hit = probe(ImVec2(left, y));
        if (hit != 0 && std::find(rowItems.begin(), rowItems.end(), hit) == rowItems.end())
            rowItems.push_back(hit);
    }
    // then along each of those rows for the items placed on the same line.
    for (ImGuiID rowItem : rowItems) {
        if (seen.count(id) != 0)
            break;
        const float y = seen.at(rowItem).center().y;
        // The scan stops at the first hit, so an item found here has a box of one point near its
        // left edge. An item starting 100 units right of `left` is missed at 99 and hit at 102.
        for (float x = left; x < area.Max.x && seen.count(id) == 0; x += step)
            probe(ImVec2(x, y));
    }

    if (auto it = seen.find(id); it != seen.end())
        return it->second;
    throw std::runtime_error(std::string("no item ") + label + " in window " + windowName);
}

void ImGuiHarness::forget(const char* windowName, const char* label)
{
    ImGui::SetCurrentContext(context);
    if (ImGuiWindow* window = ImGui::FindWindowByName(windowName))
        seen.erase(window->GetID(label));
}

void ImGuiHarness::click(const char* windowName, const char* label)
{
    clickAt(locate(windowName, label).center());
}

void ImGuiHarness::clickAt(ImVec2 pos)
{
    ImGui::SetCurrentContext(context);
    setMouse(pos, false);
    // A full second passes before the press, longer than Dear ImGui's default double-click time of
    // 0.30 seconds, so two clicks in a row on one spot stay single clicks. The frame also lets the
    // item become hovered before the button goes down.
    frame(1.0f);
    setMouse(pos, true);
    frame();
    setMouse(pos, false);
    frame();
}

void ImGuiHarness::type(const std::string& text)
{
    ImGui::SetCurrentContext(context);
    addCharacters(text);
    frame();
}

void ImGuiHarness::hold(ImGuiKey key, int frames)
{
    ImGui::SetCurrentContext(context);
    setKey(key, true);
    for (int i = 0; i < frames; ++i)
        frame(0.05f);
    setKey(key, false);
    frame();
}

void ImGuiHarness::pressLetter(char capital, bool ctrl)
{
    stroke([this, capital](bool down) { setLetter(capital, down); }, ctrl);
}

bool ImGuiHarness::windowShown(const char* name)
{
    ImGui::SetCurrentContext(context);
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    // Dear ImGui keeps a window after it closes, so finding it is not enough; Active tells whether
    // the last frame drew it.
    return window != nullptr && window->Active;
}

void ImGuiHarness::press(ImGuiKey key, bool ctrl, bool shift)
{
    stroke([this, key](bool down) { setKey(key, down); }, ctrl, shift);
}

void ImGuiHarness::stroke(const std::function<void(bool)>& setDown, bool ctrl, bool shift)
{
    ImGui::SetCurrentContext(context);
    // Modifiers go down before the key and come up after it, so the frame between sees the whole
    // chord, such as Ctrl+A. The last frame takes in the release, and the same key can then be
    // pressed anew.
    if (ctrl)
        setCtrl(true);
    if (shift)
        setShift(true);
    setDown(true);
    frame();
    setDown(false);
    if (shift)
        setShift(false);
    if (ctrl)
        setCtrl(false);
    frame();
}
