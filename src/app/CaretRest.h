#pragma once

struct ImGuiIO;

// The text cursor blinks for a while after the last input, then rests, drawn, as desktop
// toolkits let it: a field left focused then draws no frame until the next input. Input that
// counts is what a person does on purpose (keys, characters, buttons, the wheel), not the
// pointer passing over the window. Times are seconds on the frame loop's clock.
class CaretRest {
public:
    // As long as GTK's default gtk-cursor-blink-timeout.
    static constexpr double kBlinkFor = 10.0;

    void inputArrived(double now)
    {
        lastInput = now;
    }
    // Before each frame, begun at `now`, the one before it at `lastFrame`: the cursor blinks, or
    // rests shown. Input after a wait shows it at once, as after an edit.
    void prepareFrame(ImGuiIO& io, double now, double lastFrame);

private:
    double lastInput = 0.0;
    bool restartBlink = false;
};
