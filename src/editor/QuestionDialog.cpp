// The editor's questions: a modal dialog answered by the mouse or the keyboard.

#include "QuestionDialog.h"
#include "DisplayScale.h"
#include "ImGuiVersion.h"

#include <imgui.h>

namespace {

// Before 1.87 Dear ImGui knows keys only by the backend's own index, which the named keys map to.
bool keyPressed(ImGuiKey key, bool repeat = false)
{
#if VELKOR_IMGUI_HAS_NAMED_KEYS
    return ImGui::IsKeyPressed(key, repeat);
#else
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat);
#endif
}
constexpr ImGuiKey kKeypadEnter = ImGuiVersion::kKeypadEnter;
constexpr ImGuiCol kMarkColour = ImGuiVersion::kNavCursorColour;

int markStep()
{
    int step = 0;
    if (keyPressed(ImGuiKey_Tab, true))
        step += ImGui::GetIO().KeyShift ? -1 : 1;
    if (keyPressed(ImGuiKey_RightArrow, true) || keyPressed(ImGuiKey_DownArrow, true))
        ++step;
    if (keyPressed(ImGuiKey_LeftArrow, true) || keyPressed(ImGuiKey_UpArrow, true))
        --step;
    return step;
}

bool pressKeyPressed()
{
    return keyPressed(ImGuiKey_Enter) || keyPressed(kKeypadEnter) || keyPressed(ImGuiKey_Space);
}

// A frame around the last item, as the keyboard's focus is drawn, outside the item so that
// the item itself looks as ever.
void markLastItem()
{
    const float gap = 2.0f * DisplayScale::gui();
    const float thickness = 2.0f * DisplayScale::gui();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRectFullScreen();
    draw->AddRect(ImVec2(min.x - gap, min.y - gap), ImVec2(max.x + gap, max.y + gap),
                  ImGui::GetColorU32(kMarkColour), ImGui::GetStyle().FrameRounding, 0, thickness);
    draw->PopClipRect();
}

} // namespace

void drawQuestionDialog(const QuestionDialog& question, int& marked,
                        const std::function<bool(int answer)>& answered)
{
    const int count = static_cast<int>(question.answers.size());
    const char* title = question.title.c_str();
    // The keys that opened a question (Enter in a field) do not answer it too.
    const bool opening = !ImGui::IsPopupOpen(title);
    if (opening) {
        ImGui::OpenPopup(title);
        marked = question.safeAnswer;
    }
    // The keyboard's focus stays out of it: the mark is the answer Enter gives.
    if (!ImGui::BeginPopupModal(title, nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNav))
        return;
    ImGui::TextUnformatted(question.text.c_str());
    if (!question.note.empty())
        ImGui::TextUnformatted(question.note.c_str());
    int choice = -1;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            ImGui::SameLine();
        if (ImGui::Button(question.answers[static_cast<std::size_t>(i)].c_str()))
            choice = i;
        if (i == marked)
            markLastItem();
    }
    if (choice < 0 && !opening && count > 0) {
        if (keyPressed(ImGuiKey_Escape))
            choice = count - 1;
        else if (pressKeyPressed())
            choice = marked;
        else
            marked = ((marked + markStep()) % count + count) % count;
    }
    if (choice >= 0 && answered(choice))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
