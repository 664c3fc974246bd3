#pragma once

// Which entries of the document were changed since it was opened or saved,
// by position, with the size of each one's journal record (0: unchanged).
// Kept in blocks that are made when first written to, so that the first
// change in a document of a million entries does not clear megabytes of
// memory while a key waits; a document whose every entry changed costs what
// one flat array would.

#include <cstddef>
#include <memory>
#include <vector>

namespace halvorn {

class ChangedEntries {
public:
    std::size_t operator[](std::size_t position) const
    {
        const std::size_t block = position / kBlock;
        return block < blocks_.size() && blocks_[block] ? blocks_[block][position % kBlock] : 0;
    }
    void set(std::size_t position, std::size_t size)
    {
        const std::size_t block = position / kBlock;
        if (block >= blocks_.size())
            blocks_.resize(block + 1);
        if (!blocks_[block]) {
            if (size == 0)
                return;
            blocks_[block] = std::make_unique<std::size_t[]>(kBlock);
        }
        blocks_[block][position % kBlock] = size;
    }
    void clear() { std::vector<std::unique_ptr<std::size_t[]>>().swap(blocks_); }
    // f(position, size) for each changed entry, in position order.
    template <class F>
    void forEach(F &&f) const
    {
        for (std::size_t block = 0; block < blocks_.size(); ++block) {
            if (!blocks_[block])
                continue;
            for (std::size_t i = 0; i < kBlock; ++i)
                if (const std::size_t size = blocks_[block][i])
                    f(block * kBlock + i, size);
        }
    }

private:
    static constexpr std::size_t kBlock = 4096;
    std::vector<std::unique_ptr<std::size_t[]>> blocks_;
};

}  // namespace halvorn
