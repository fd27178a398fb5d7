#pragma once

#include <string>
#include <vector>

// The engine's ordered list of scenes, reported on standard output.
class SceneManager {
public:
    void addScene(const std::string& name);
    void removeScene(const std::string& name);
    void render();

private:
    std::vector<std::string> scenes;
    std::string currentScene;

    friend struct SceneManagerInspector;
};
