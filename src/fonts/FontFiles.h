#pragma once

#include <functional>
#include <string>
#include <vector>

// A font file, and the face of it, to try for a character.
struct FontFile {
    std::string path;
    int index = 0;
    // An emoji font, tried first for emoji.
    bool emoji = false;
    // Whether the face has a character, where the platform knows it without opening the file;
    // empty where the file must be opened to tell.
    std::function<bool(char32_t)> covers;
};

// The font files in these folders, in the order they are tried: the usual monospace, CJK and
// emoji fonts of Windows and of Debian first, then the others by name.
std::vector<FontFile> fontFilesIn(const std::vector<std::string>& folders);

// The system's fonts in the order they are tried.
std::vector<FontFile> systemFontFiles();
