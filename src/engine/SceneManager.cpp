// The scene registry: the engine's ordered list of scene names, reported on standard output.

#include "SceneManager.h"

#include <algorithm>
#include <iostream>

void SceneManager::addScene(const std::string& name)
{
    scenes.push_back(name);
    std::cout << "Adding scene: " << name << std::endl;
}

void SceneManager::removeScene(const std::string& name)
{
    const auto kept = std::remove(scenes.begin(), scenes.end(), name);
    const bool found = kept != scenes.end();
    scenes.erase(kept, scenes.end());
    if (found)
        std::cout << "Scene removed: " << name << std::endl;
    else
        std::cout << "Scene not found: " << name << std::endl;
}

void SceneManager::render()
{
    std::cout << "Rendering scene: " << currentScene << std::endl;
}
