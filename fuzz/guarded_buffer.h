// A page-aligned buffer of an exact size followed by guard bytes, so that a
// fuzz target notices a write past the end that stays inside the allocation
// (the sanitizer catches the ones beyond it). A failed check aborts, which
// libFuzzer reports as a crash with the input that caused it.
#ifndef OXMLIB2_FUZZ_GUARDED_BUFFER_H
#define OXMLIB2_FUZZ_GUARDED_BUFFER_H

#include <cstddef>
#include <cstdint>

namespace oxmfuzz {

class GuardedBuffer {
public:
    // data() is null when `bytes` is 0 or the memory is refused.
    explicit GuardedBuffer(size_t bytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return memory; }
    size_t size() const { return bytes; }
    // Aborts, naming `what`, when a guard byte changed.
    void checkGuard(const char* what) const;

private:
    uint8_t* memory = nullptr;
    size_t bytes = 0;
};

}  // namespace oxmfuzz

#endif
