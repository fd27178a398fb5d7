#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// How far a read or a write of a whole file has come, and whether it is to stop: written by the
// thread that does the work, read and cancelled by the frames that show it.
class FileProgress {
public:
    // What a read or a write takes at most at once: the cancel is seen after each.
    static constexpr std::size_t kSlice = std::size_t{8} << 20;

    // For the next read or write.
    void reset()
    {
        done.store(0);
        total.store(0);
        stop.store(false);
    }
    void setTotal(std::uint64_t bytes)
    {
        total.store(bytes);
    }
    void setDone(std::uint64_t bytes)
    {
        done.store(bytes);
    }
    void cancel()
    {
        stop.store(true);
    }
    bool cancelled() const
    {
        return stop.load();
    }
    // "1.2 of 4.0 GiB", "12.0 MiB" where the size is not known, in the unit of the larger.
    std::string text() const;

private:
    std::atomic<std::uint64_t> done{0};
    // 0 where the file tells no size (a pipe, a device).
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> stop{false};
};
