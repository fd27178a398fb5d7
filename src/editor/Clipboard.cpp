/*
 * Reads a selection without blocking: a request starts a transfer, repeated polls advance it, and
 * the text is then taken. Where no transfer can be started, Dear ImGui's clipboard answers at
 * once, but the caller still learns of it through a poll. Copies go out through Dear ImGui's
 * handler, which is wrapped so that each is also noted here.
 */
#include "Clipboard.h"
#include "ImGuiVersion.h"

#include <imgui.h>

#include <utility>

Clipboard::Clipboard() = default;
Clipboard::~Clipboard() = default;
Clipboard::Clipboard(Clipboard&& other) noexcept = default;
Clipboard& Clipboard::operator=(Clipboard&& other) noexcept = default;

void Clipboard::request(Selection selection)
{
    // A new request drops an unfinished transfer and any text not yet taken.
    transfer.reset();
    text.clear();
    why.clear();
    answered = State::Idle;
    transfer = startTransfer(selection);
    if (transfer != nullptr)
        return;
    // No connection of the editor's own: Dear ImGui's clipboard, which has no primary selection.
    const char* held = selection == Selection::Clipboard ? ImGui::GetClipboardText() : nullptr;
    text = held != nullptr ? held : "";
    answered = State::Arrived;
}

Clipboard::State Clipboard::poll()
{
    if (transfer != nullptr) {
        answered = step(*transfer, text, why);
        if (answered == State::Waiting)
            return State::Waiting;
        transfer.reset();
    }
    // An outcome is reported once; the next poll says Idle.
    return std::exchange(answered, State::Idle);
}

std::string Clipboard::take()
{
    return std::exchange(text, std::string());
}

void Clipboard::followCopies()
{
    // Dear ImGui's backend's own, called first.
#if VELKOR_IMGUI_HAS_PLATFORM_CLIPBOARD
    static void (*copy)(ImGuiContext*, const char*) = nullptr;
    ImGuiPlatformIO& platform = ImGui::GetPlatformIO();
    // Hooked once, after the backend is set up: a second call would save the wrapper as its own
    // predecessor and recurse without end.
    copy = platform.Platform_SetClipboardTextFn;
    platform.Platform_SetClipboardTextFn = [](ImGuiContext* context, const char* text) {
        if (copy != nullptr)
            copy(context, text);
        noteOwnCopy();
    };
#else
    static void (*copy)(void*, const char*) = nullptr;
    ImGuiIO& io = ImGui::GetIO();
    copy = io.SetClipboardTextFn;
    io.SetClipboardTextFn = [](void* data, const char* text) {
        if (copy != nullptr)
            copy(data, text);
        noteOwnCopy();
    };
#endif
    listen();
}

void Clipboard::setText(Selection selection, const std::string& text)
{
    if (selection == Selection::Clipboard)
        ImGui::SetClipboardText(text.c_str());
    else
        setPrimary(text);
}
