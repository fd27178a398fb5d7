#pragma once

// Test support (Linux): file systems mounted for one test, to make a disk full or a folder that
// takes no new file. Mounting takes privileges a test may not have; then mounted() is false and
// whyNot() says why, for the test to skip with.

#include <cstddef>
#include <string>

class ScratchMount {
public:
    // A tmpfs of `bytes`, and of at most `inodes` files and folders (0: the kernel's default), on
    // the new folder `folder`.
    static ScratchMount tmpfs(const std::string& folder, std::size_t bytes, std::size_t inodes = 0);
    // The file or folder `source` shown at `target`, which exists.
    static ScratchMount bind(const std::string& source, const std::string& target);

    ~ScratchMount();
    ScratchMount(ScratchMount&& other) noexcept;
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    ScratchMount& operator=(ScratchMount&&) = delete;

    bool mounted() const
    {
        return !target.empty();
    }
    const std::string& whyNot() const
    {
        return reason;
    }

    // Fills the tmpfs with a file "filler" until no page is left, then gives back `bytes`
    // (rounded up to whole pages).
    void fill(std::size_t bytes);
    // Makes files "inode-N" until the tmpfs takes no more.
    void useUpInodes();
    // From now on the mount takes no writes.
    void makeReadOnly();

private:
    ScratchMount() = default;

    std::string target;
    std::string reason;
    bool madeFolder = false;
};
