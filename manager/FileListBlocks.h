#pragma once
// Items kept in blocks of a fixed size, each block shared with the snapshots taken of it (copy on write): a worker
// reads the 300,000 rows of the file list as they were when it started while the window thread goes on, and a
// snapshot costs a pointer per block, not a copy of the rows (copying 10 MB held the window a tenth of a second,
// most of it faulting in fresh pages). A block is never moved nor grown, so adding copies nothing that came
// before: an item added goes into the last block in place, past the end of every snapshot, which no reader of one
// reads; an item changed copies its block first while a snapshot holds it.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

template <class T, std::size_t kBlockItems> class FileListBlocks
{
public:
    static_assert((kBlockItems & (kBlockItems - 1)) == 0, "a block holds a power of two of items");

    // The items as they were when it was taken, readable on any thread.
    class Snapshot
    {
    public:
        std::size_t size() const { return m_size; }
        const T &operator[](std::size_t i) const { return m_blocks[i / kBlockItems][i % kBlockItems]; }
        // The items from i on to the end of its block, one after the other.
        const T *from(std::size_t i) const { return &(*this)[i]; }

    private:
        friend class FileListBlocks;
        std::vector<std::shared_ptr<const T[]>> m_blocks;
        std::size_t m_size = 0;
    };

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T &operator[](std::size_t i) const { return m_blocks[i / kBlockItems][i % kBlockItems]; }
    const T *from(std::size_t i) const { return &(*this)[i]; }
    // The item, to change: its block is first copied when a snapshot holds it.
    T &changed(std::size_t i)
    {
        std::shared_ptr<T[]> &block = m_blocks[i / kBlockItems];
        if (block.use_count() > 1) {
            std::shared_ptr<T[]> own(new T[kBlockItems]);
            std::copy(block.get(), block.get() + kBlockItems, own.get());
            block = std::move(own);
        }
        return block[i % kBlockItems];
    }
    void push_back(const T &item) { *append(1) = item; }
    // Room for n items (at most a block's) side by side at the end, the rest of the last block left unused when
    // they do not fit in it: the first one's index.
    std::size_t appendTogether(const T *items, std::size_t n)
    {
        if (m_size % kBlockItems + n > kBlockItems)
            m_size = m_blocks.size() * kBlockItems;
        const std::size_t at = m_size;
        std::copy(items, items + n, append(n));
        return at;
    }
    Snapshot snapshot() const
    {
        Snapshot s;
        s.m_blocks.assign(m_blocks.begin(), m_blocks.end());
        s.m_size = m_size;
        return s;
    }
    // Given back, not only emptied.
    void clear()
    {
        std::vector<std::shared_ptr<T[]>>().swap(m_blocks);
        m_size = 0;
    }
    std::size_t bytesHeld() const { return m_blocks.size() * kBlockItems * sizeof(T); }

private:
    // Room for n items from m_size on, in one block.
    T *append(std::size_t n)
    {
        if (m_size == m_blocks.size() * kBlockItems)
            m_blocks.emplace_back(new T[kBlockItems]);
        T *at = &m_blocks.back()[m_size % kBlockItems];
        m_size += n;
        return at;
    }

    std::vector<std::shared_ptr<T[]>> m_blocks;
    std::size_t m_size = 0;
};
