// Reports the peak resident memory of a process that loads the file named by
// its argument through CodeEditor::loadFile, or loads nothing without one.
// Output: "<peak bytes> <document bytes>".

#include "CodeEditor.h"
#include "CodeEditorInspector.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

// VmHWM, the high-water mark of this process's resident set, in bytes.
long long peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    CodeEditor editor;
    if (argc > 1)
        editor.loadFile(argv[1]);
    const long long peak = peakResidentBytes();
    if (peak < 0)
        return 1;
    std::cout << peak << ' ' << CodeEditorInspector::content(editor).size() << std::endl;
    return 0;
}
