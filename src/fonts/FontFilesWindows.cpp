// The system's fonts on Windows: the Windows fonts folder, then the user's own fonts folder.

#include "FontFiles.h"
#include "SystemIo.h"
#include "Utf8Path.h"

#include <windows.h>

#include <string>

std::vector<FontFile> systemFontFiles()
{
    std::vector<std::string> folders;
    std::wstring windows(MAX_PATH, L'\0');
    const UINT length = GetWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
    if (length > 0 && length < windows.size()) {
        windows.resize(length);
        folders.push_back(utf8Text(std::filesystem::path(windows) / L"Fonts"));
    }
    // Where Windows installs the fonts a user installs for themselves alone.
    const std::wstring local = environmentText(L"LOCALAPPDATA");
    if (!local.empty())
        folders.push_back(
            utf8Text(std::filesystem::path(local) / L"Microsoft" / L"Windows" / L"Fonts"));
    return fontFilesIn(folders);
}
