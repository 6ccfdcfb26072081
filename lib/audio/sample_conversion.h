// Between the file's 32-bit channel values and the 16-bit values of the
// narrow transfers: a 16-bit value lives in the upper half with the lower
// half zero; reading keeps the upper half and drops the lower one without
// rounding.
//
// Hosts are little-endian like the file (the 32-bit transfers hand the file's
// bytes to callers as their 32-bit values), so file values are used in place.
// Caller buffers may be unaligned: they are reached through small blocks on
// the stack, which also lets the compiler vectorise the conversion.
#ifndef OXMLIB2_AUDIO_SAMPLE_CONVERSION_H
#define OXMLIB2_AUDIO_SAMPLE_CONVERSION_H

#include <cstdint>
#include <cstring>

namespace oxm {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kNarrowValueBytes = 2;
constexpr uint32_t kConversionBlock = 256;

inline void narrowValues(const int32_t* file, uint32_t values, unsigned char* narrow) {
    int16_t block[kConversionBlock];
    for (uint32_t done = 0; done < values; done += kConversionBlock) {
        const uint32_t n = values - done < kConversionBlock ? values - done : kConversionBlock;
        for (uint32_t k = 0; k < n; ++k) {
            block[k] = static_cast<int16_t>(static_cast<uint32_t>(file[done + k]) >> 16);
        }
        std::memcpy(narrow + size_t{done} * kNarrowValueBytes, block, size_t{n} * kNarrowValueBytes);
    }
}

inline void widenValues(const unsigned char* narrow, uint32_t values, int32_t* file) {
    int16_t block[kConversionBlock];
    for (uint32_t done = 0; done < values; done += kConversionBlock) {
        const uint32_t n = values - done < kConversionBlock ? values - done : kConversionBlock;
        std::memcpy(block, narrow + size_t{done} * kNarrowValueBytes, size_t{n} * kNarrowValueBytes);
        for (uint32_t k = 0; k < n; ++k) {
            file[done + k] = static_cast<int32_t>(uint32_t{static_cast<uint16_t>(block[k])} << 16);
        }
    }
}

}  // namespace oxm

#endif
