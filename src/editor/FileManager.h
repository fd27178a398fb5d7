#pragma once

#include <string>

// The "Save Project" / "Load Project" buttons and the stub project file.
class FileManager {
public:
    void render();
    void saveProject(const std::string& path);
    void loadProject(const std::string& path);

private:
    // Save Project asks before it replaces a project file that holds anything but the stub.
    bool asking = false;
    // The answer Enter and Space give while it asks.
    int markedAnswer = 0;
    // The last save's or load's outcome, in one line under the buttons.
    std::string outcome;
};
