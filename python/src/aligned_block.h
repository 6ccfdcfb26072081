// Page-aligned memory for the arrays that frames are read into. The library
// moves a buffer aligned to 4096 bytes straight between the file and the
// caller, with no staging copy, so every array a read returns lies in such a
// block and NumPy views it without copying.
#ifndef OXMLIB2_PYTHON_ALIGNED_BLOCK_H
#define OXMLIB2_PYTHON_ALIGNED_BLOCK_H

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace oxmpy {

constexpr size_t kBlockAlignment = 4096;

// A byte count raised to a whole number of alignment units; throws
// std::length_error where that does not fit.
size_t roundToAlignment(uint64_t bytes);

// What a new block holds: zeros, or whatever the allocator left (for blocks
// that a read fills whole before anyone sees them).
enum class Fill { Zeros, Unset };

// One 4096-aligned allocation with one owner.
class AlignedBlock {
public:
    AlignedBlock() = default;
    AlignedBlock(size_t bytes, Fill fill);  // throws std::bad_alloc
    ~AlignedBlock();
    AlignedBlock(AlignedBlock&& other) noexcept;
    AlignedBlock& operator=(AlignedBlock&& other) noexcept;
    AlignedBlock(const AlignedBlock&) = delete;
    AlignedBlock& operator=(const AlignedBlock&) = delete;

    unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

// Blocks of one size that arrays have let go, kept for the next read. A
// fresh block costs more than the read itself: the system maps and zeroes
// every new page when the file's data first reaches it. A few blocks are
// kept; more are freed.
class BlockRecycler {
public:
    explicit BlockRecycler(size_t blockSize) : blockSize_(blockSize) {}
    size_t blockSize() const { return blockSize_; }
    AlignedBlock take();             // a kept block, or a new one (contents unset)
    void give(AlignedBlock&& block);  // back for the next take

private:
    static constexpr size_t kKept = 4;
    const size_t blockSize_;
    std::mutex lock_;
    std::vector<AlignedBlock> kept_;
};

// Hands a block to Python: the capsule lets go of it when the last array
// that views it is gone, to `home` when given (and of the block's size),
// else to the allocator. Needs the GIL.
pybind11::capsule toCapsule(AlignedBlock&& block, std::shared_ptr<BlockRecycler> home);

}  // namespace oxmpy

#endif
