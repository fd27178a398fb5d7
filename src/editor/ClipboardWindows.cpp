// The clipboard on Windows. GetClipboardData asks an owner that rendered its text late (delayed
// rendering) for it with WM_RENDERFORMAT and waits for the answer, with no deadline: the read runs
// in a thread of its own, and the editor stops waiting for it after a second. A thread that never
// comes back ends with the process.

#include "Clipboard.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <windows.h>

#include <chrono>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kAnswerTime = std::chrono::seconds(1);

struct Answer {
    std::mutex lock;
    bool done = false;
    std::string text;
};

std::string utf8Text(const wchar_t* text, std::size_t length)
{
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                            nullptr);
    return utf8;
}

// The clipboard's text, or none. Another program may hold the clipboard open for a moment.
std::string clipboardText()
{
    const auto giveUp = Clock::now() + kAnswerTime;
    while (!OpenClipboard(nullptr)) {
        if (Clock::now() >= giveUp)
            return {};
        Sleep(10);
    }
    std::string text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
            const std::size_t room = GlobalSize(data) / sizeof(wchar_t);
            text = utf8Text(wide, wcsnlen(wide, room));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

} // namespace

class Clipboard::Transfer {
public:
    Transfer() : answer(std::make_shared<Answer>()), deadline(Clock::now() + kAnswerTime)
    {
        std::thread([answer = answer] {
            std::string text = clipboardText();
            const std::lock_guard<std::mutex> held(answer->lock);
            answer->text = std::move(text);
            answer->done = true;
        }).detach();
    }

    Clipboard::State step(std::string& text, std::string& failed)
    {
        {
            const std::lock_guard<std::mutex> held(answer->lock);
            if (answer->done) {
                text = std::move(answer->text);
                return Clipboard::State::Arrived;
            }
        }
        if (Clock::now() < deadline)
            return Clipboard::State::Waiting;
        failed = Clipboard::kNoAnswer;
        return Clipboard::State::Failed;
    }

private:
    // Shared with the thread, which may outlive the transfer.
    std::shared_ptr<Answer> answer;
    Clock::time_point deadline;
};

void Clipboard::EndTransfer::operator()(Transfer* transfer) const
{
    delete transfer;
}

Clipboard::TransferPtr Clipboard::startTransfer(Selection selection)
{
    // Once the editor's window is up; Windows has no primary selection.
    if (selection != Selection::Clipboard || glfwGetCurrentContext() == nullptr)
        return nullptr;
    return TransferPtr(new Transfer());
}

Clipboard::State Clipboard::step(Transfer& transfer, std::string& text, std::string& failed)
{
    return transfer.step(text, failed);
}

void Clipboard::setPrimary(const std::string&) {}
// Windows keeps the clipboard's text once the editor has gone.
void Clipboard::noteOwnCopy() {}
void Clipboard::listen() {}
void Clipboard::handOver() {}
