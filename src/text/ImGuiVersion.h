#pragma once

// What each Dear ImGui version the editor builds on brought, named once: every version switch in
// the editor and its tests reads one of these names, and a new release is checked here alone.

#include <imgui.h>

// The oldest and newest Dear ImGui the editor is tested with: 1.86 (Debian 12's package) and
// 1.92.2b (the default line); the 1.91.7 line lies between. CMake reads the oldest from here and
// refuses an older Dear ImGui.
#define VELKOR_IMGUI_OLDEST_TESTED 18600
#define VELKOR_IMGUI_NEWEST_TESTED 19222

static_assert(IMGUI_VERSION_NUM >= VELKOR_IMGUI_OLDEST_TESTED,
              "Dear ImGui is older than the oldest version the editor is tested with");

// 1.87: every key has a name of its own (ImGuiKey_A, io.KeysData) instead of the backend's index
// into io.KeysDown, and KeyPadEnter is spelled KeypadEnter.
#define VELKOR_IMGUI_HAS_NAMED_KEYS (IMGUI_VERSION_NUM >= 18700)
// 1.87: input arrives as a queue of events (io.AddKeyEvent, io.AddMousePosEvent) that the GUI
// hands over frame by frame, so that a tap between two frames is still seen.
#define VELKOR_IMGUI_HAS_INPUT_QUEUE (IMGUI_VERSION_NUM >= 18700)
// 1.89: the modifiers are keys of a chord (ImGuiMod_Ctrl) instead of ImGuiKey_ModCtrl.
#define VELKOR_IMGUI_HAS_KEY_CHORDS (IMGUI_VERSION_NUM >= 18900)
// 1.89: a key can be owned (ImGui::SetKeyOwner), so that no other widget sees it.
#define VELKOR_IMGUI_HAS_KEY_OWNERS (IMGUI_VERSION_NUM >= 18900)
// 1.91.1: the clipboard's handlers live in ImGuiPlatformIO instead of ImGuiIO.
#define VELKOR_IMGUI_HAS_PLATFORM_CLIPBOARD (IMGUI_VERSION_NUM >= 19110)
// 1.91.2: the text field keeps its text as UTF-8 (TextA, TextLen) instead of wide characters
// (TextW, CurLenW), so that it keeps bytes that are not UTF-8 as they are.
#define VELKOR_IMGUI_HAS_UTF8_TEXT_STATE (IMGUI_VERSION_NUM >= 19120)
// 1.91.4: the keyboard's mark is drawn in ImGuiCol_NavCursor, formerly ImGuiCol_NavHighlight.
#define VELKOR_IMGUI_HAS_NAV_CURSOR (IMGUI_VERSION_NUM >= 19140)
// 1.92: the font atlas makes a glyph when it is first drawn, in textures the renderer is asked
// to make and update, instead of a fixed atlas built before the first frame.
#define VELKOR_IMGUI_HAS_DYNAMIC_ATLAS (IMGUI_VERSION_NUM >= 19200)

namespace ImGuiVersion {

// The keypad's Enter key.
#if VELKOR_IMGUI_HAS_NAMED_KEYS
inline constexpr ImGuiKey kKeypadEnter = ImGuiKey_KeypadEnter;
#else
inline constexpr ImGuiKey kKeypadEnter = ImGuiKey_KeyPadEnter;
#endif

// The colour of the keyboard's mark.
#if VELKOR_IMGUI_HAS_NAV_CURSOR
inline constexpr ImGuiCol kNavCursorColour = ImGuiCol_NavCursor;
#else
inline constexpr ImGuiCol kNavCursorColour = ImGuiCol_NavHighlight;
#endif

// The texture a draw command samples, alike from frame to frame. From 1.92 a command names the
// font atlas's texture by its record, whose renderer's name is only given once the renderer has
// made it (asking a command for that name before then fails an assertion): the record is the
// texture's identity.
struct Texture {
    const void* record = nullptr;
    ImTextureID name{};

    bool operator==(const Texture& other) const
    {
        return record == other.record && name == other.name;
    }
};

inline Texture textureOf(const ImDrawCmd& command)
{
#if VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
    if (command.TexRef._TexData != nullptr)
        return {command.TexRef._TexData, ImTextureID{}};
    return {nullptr, command.TexRef._TexID};
#else
    return {nullptr, command.GetTexID()};
#endif
}

} // namespace ImGuiVersion
