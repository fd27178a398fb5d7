// Reports the peak resident memory of a process that loads the file named by
// its argument through CodeEditor::loadFile.
// Output: "<peak bytes> <document bytes>".
//
// The load runs in a forked child, whose peak wait4 reports. A process's own
// peak (getrusage RUSAGE_SELF) would not do: across exec the kernel keeps the
// peak of the process that started it, here the Python of bench/report.py.
// The child faults in again the code its parent ran, so the yardstick to take
// off is the load of an empty file, not a process that loads nothing.

#include "CodeEditor.h"
#include "CodeEditorInspector.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    int sizePipe[2];
    if (::pipe(sizePipe) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        ::close(sizePipe[0]);
        CodeEditor editor;
        editor.loadFile(argv[1]);
        const std::size_t size = CodeEditorInspector::content(editor).size();
        const bool sent = ::write(sizePipe[1], &size, sizeof size) == sizeof size;
        ::_exit(sent ? 0 : 1);
    }
    ::close(sizePipe[1]);
    std::size_t size = 0;
    const bool received = ::read(sizePipe[0], &size, sizeof size) == sizeof size;
    ::close(sizePipe[0]);
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !received)
        return 1;
    // ru_maxrss is in KiB on Linux.
    std::cout << static_cast<long long>(usage.ru_maxrss) * 1024 << ' ' << size << std::endl;
    return 0;
}
