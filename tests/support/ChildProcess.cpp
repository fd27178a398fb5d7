// Test support (POSIX): a test's step run in a forked child, and its exit code.

#include "ChildProcess.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int exitCodeInAChild(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        try {
            ::_exit(body());
        } catch (...) {
            ::_exit(13);
        }
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

bool limitThisProcess(int resource, std::uintmax_t bytes)
{
    const rlimit limit{bytes, bytes};
    return ::setrlimit(resource, &limit) == 0;
}
