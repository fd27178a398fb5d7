#pragma once

// Test support (POSIX): a test's step in a forked child of its own, for what would change the
// test process for good: a limit, another user, memory that runs out.

#include <cstdint>
#include <functional>

// Runs `body` in a forked child and gives its exit code: what `body` returned, 13 if it threw,
// 128 + the signal's number if a signal ended it, -1 if no child could be made. The child never
// goes on with the parent's tests, and what the parent has buffered is written out first, so that
// the child does not write it again.
int exitCodeInAChild(const std::function<int()>& body);

// Sets this process's `resource` limit (RLIMIT_AS, RLIMIT_DATA, RLIMIT_FSIZE), soft and hard, to
// `bytes`; false when it cannot be set.
bool limitThisProcess(int resource, std::uintmax_t bytes);
