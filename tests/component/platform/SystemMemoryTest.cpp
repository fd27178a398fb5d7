// The memory a load may use, under the address-space and data limits and a memory cgroup.

#include "SystemMemory.h"
#include "ChildProcess.h"
#include "MemoryCgroup.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
// The room each test leaves under its limit, and how far the figure may stray from it: the
// process's own figures move a little between the limit and the look, and cgroup v1 counts
// usage in per-CPU batches.
constexpr std::size_t kRoom = 256 * MiB;
constexpr std::size_t kSlack = 16 * MiB;

// What memoryAvailableForLoad() says in a child process that `limit` has put under a limit
// (false: it could not); nothing when the child could not tell.
std::optional<std::size_t> roomInAChild(const std::function<bool()>& limit)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return std::nullopt;
    const int code = exitCodeInAChild([&] {
        ::close(answer[0]);
        const std::size_t room = limit() ? memoryAvailableForLoad() : 0;
        return room != 0 && ::write(answer[1], &room, sizeof room) == sizeof room ? 0 : 1;
    });
    ::close(answer[1]);
    std::size_t room = 0;
    const bool told = ::read(answer[0], &room, sizeof room) == sizeof room;
    ::close(answer[0]);
    if (!told || code != 0)
        return std::nullopt;
    return room;
}

void expectRoomNear(const std::optional<std::size_t>& room)
{
    ASSERT_TRUE(room.has_value()) << "the child could not set its limit or tell its room";
    EXPECT_GE(*room, kRoom - kSlack) << *room / MiB << " MiB";
    EXPECT_LE(*room, kRoom + kSlack) << *room / MiB << " MiB";
}

TEST(SystemMemory, RoomUnderTheAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so no address-space "
                    "limit can be set under it";
#endif
    expectRoomNear(
        roomInAChild([] { return limitThisProcess(RLIMIT_AS, statusBytes("VmSize:") + kRoom); }));
}

TEST(SystemMemory, RoomUnderTheDataLimit)
{
    expectRoomNear(
        roomInAChild([] { return limitThisProcess(RLIMIT_DATA, statusBytes("VmData:") + kRoom); }));
}

// The limit that binds may be an ancestor's: a container's cgroup above the process's own.
TEST(SystemMemory, RoomUnderTheMemoryCgroupAndItsAncestors)
{
    for (bool limitParent : {false, true}) {
        SCOPED_TRACE(limitParent ? "the parent cgroup limited" : "the process's cgroup limited");
        const MemoryCgroup parent;
        if (!parent.made())
            GTEST_SKIP() << parent.whyNot();
        const MemoryCgroup own(&parent);
        ASSERT_TRUE(own.made()) << own.whyNot();
        const MemoryCgroup& limited = limitParent ? parent : own;
        expectRoomNear(
            roomInAChild([&] { return own.add(::getpid()) && limited.limitToUsagePlus(kRoom); }));
    }
}

} // namespace
