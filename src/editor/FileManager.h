#pragma once

#include <string>

// The "Save Project" / "Load Project" buttons and the stub project file.
class FileManager {
public:
    void render();
    void saveProject(const std::string& path);
    void loadProject(const std::string& path);
};
