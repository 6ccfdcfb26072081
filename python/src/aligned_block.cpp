/*
 * Makes 4096-aligned byte blocks with a single owner, keeps a few blocks of one size in a
 * BlockRecycler, and hands blocks to Python inside capsules. A block comes from take() or its own
 * constructor, goes into toCapsule, and returns through the capsule's destructor to its recycler's
 * give(), or is freed when no recycler is given. Each recycler's list is guarded by its mutex, and
 * no block is freed while that mutex is held.
 */
#include "aligned_block.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/checked_size.h"

namespace oxmpy {

// Adds alignment minus one, then cuts back to a multiple: 5000 becomes 9095, then 2 × 4096 = 8192,
// and 0 stays 0. An overflowing add, or a result above SIZE_MAX on a 32-bit build, throws.
size_t roundToAlignment(uint64_t bytes) {
    uint64_t raised = 0;
    if (!oxm::checkedAdd(bytes, kBlockAlignment - 1, &raised) || raised / kBlockAlignment * kBlockAlignment > SIZE_MAX) {
        throw std::length_error("buffer size does not fit this machine's address space");
    }
    return static_cast<size_t>(raised / kBlockAlignment * kBlockAlignment);
}

AlignedBlock::AlignedBlock(size_t bytes, Fill fill) : size_(bytes) {
    // One byte at least, so that an empty block still has an address to view.
    data_ = static_cast<unsigned char*>(::operator new(bytes == 0 ? 1 : bytes, std::align_val_t(kBlockAlignment)));
    // Only `bytes` are zeroed, so the spare byte of an empty block stays unset.
    if (fill == Fill::Zeros) std::memset(data_, 0, bytes);
}

AlignedBlock::~AlignedBlock() {
    if (data_ != nullptr) ::operator delete(data_, std::align_val_t(kBlockAlignment));
}

AlignedBlock::AlignedBlock(AlignedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// `old` takes the current block and frees it at the end of the scope, and the self-move check
// keeps a block from freeing itself.
AlignedBlock& AlignedBlock::operator=(AlignedBlock&& other) noexcept {
    if (this != &other) {
        AlignedBlock old(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// The lock covers only the list, so a new block is allocated outside it.
AlignedBlock BlockRecycler::take() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!kept_.empty()) {
            AlignedBlock block = std::move(kept_.back());
            kept_.pop_back();
            return block;
        }
    }
    return AlignedBlock(blockSize_, Fill::Unset);
}

void BlockRecycler::give(AlignedBlock&& block) {
    // Declared before `hold`, it is destroyed after the lock is released.
    AlignedBlock freed;  // let go after the lock
    std::lock_guard<std::mutex> hold(lock_);
    // Blocks of another size, moved-from empty blocks, and blocks beyond the fourth kept one all
    // go to `freed`.
    if (block.size() == blockSize_ && kept_.size() < kKept) {
        kept_.push_back(std::move(block));
    } else {
        freed = std::move(block);
    }
}

namespace {

struct CapsuleHeld {
    AlignedBlock block;
    std::shared_ptr<BlockRecycler> home;
    ~CapsuleHeld() {
        // With no `home`, the block's own destructor frees it.
        if (home) home->give(std::move(block));
    }
};

}  // namespace

pybind11::capsule toCapsule(AlignedBlock&& block, std::shared_ptr<BlockRecycler> home) {
    auto* held = new CapsuleHeld{std::move(block), std::move(home)};
    try {
        return pybind11::capsule(held, [](void* p) { delete static_cast<CapsuleHeld*>(p); });
    } catch (...) {
        // Deleting `held` runs ~CapsuleHeld, which still gives the block back to `home`.
        delete held;
        throw;
    }
}

}  // namespace oxmpy
