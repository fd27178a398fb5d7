#pragma once

#include <functional>
#include <string>
#include <vector>

// A question the editor asks before work would be lost, as a modal dialog: its text, its
// answers, and which of them loses nothing.
struct QuestionDialog {
    // Shown in the title bar; what follows "###" tells one question from another and is not
    // shown.
    std::string title;
    std::string text;
    // A second line, e.g. why the answer given last failed; none where empty.
    std::string note;
    // The last answer keeps things as they are: Escape gives it.
    std::vector<std::string> answers;
    // Marked when the question opens, so that Enter or Space alone loses nothing.
    int safeAnswer = 0;
};

// Draws `question` for this frame, opening it where it is not open yet; call it in every frame
// while the question stands. The keys answer it as a desktop's dialogs do: Tab (Shift+Tab back)
// and the arrows move the mark from answer to answer, Enter and Space give the marked one, Escape
// the last. `marked` holds the mark between frames. `answered` carries out the answer chosen and
// says whether that settled the question, which then closes; one that did not (a save that failed)
// stays open.
void drawQuestionDialog(const QuestionDialog& question, int& marked,
                        const std::function<bool(int answer)>& answered);
