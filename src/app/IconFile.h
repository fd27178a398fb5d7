#pragma once

#include <string>
#include <system_error>

// Reads the window icon's file into `bytes`: res/icon.png in the working directory, read first;
// where that is missing, the icon installed with the editor, found from the executable's own
// folder (the hicolor theme's icon of the installation on Linux, res/icon.png beside the .exe
// on Windows). A res/icon.png that is there but cannot be read fails, as any file does; the
// error is the working directory's where neither gives a file.
std::error_code readIconFile(std::string& bytes);
