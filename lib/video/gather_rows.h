// The horizontal gather of the field conversion between different widths:
// destination byte k of a line is byte table[k] of a source line, or
// the blend of that byte of two source lines. Internal; exposed so that the
// tests can compare the portable rows with the SSSE3 ones byte for byte. The
// tables list the rows by instruction level for the dispatcher
// (lib/ports/cpu_features.h).
#ifndef OXMLIB2_VIDEO_GATHER_ROWS_H
#define OXMLIB2_VIDEO_GATHER_ROWS_H

#include <cstddef>
#include <cstdint>

#include "base/row_target.h"
#include "cpu_features.h"

namespace oxm {
namespace gather {

// Destination bytes mapped by one plan: 2048 YUV pixels, or 4096 key bytes
// in two plans of 2048.
constexpr size_t kMaxBytes = 4096;
constexpr size_t kBlockBytes = 8;
constexpr size_t kMaxBlocks = kMaxBytes / kBlockBytes;
constexpr uint8_t kNoWindow = 0xFF;

// The gather of one band of destination bytes, built once per call (per band)
// in the caller's storage. Besides the table, each whole 8-byte block has a
// 16-byte source window [base, base + 16) inside the source line that holds
// all 8 of its source bytes, with their offsets in it, or kNoWindow in
// offsets[0] when none exists (the block is then gathered byte by byte).
struct Plan {
    uint32_t table[kMaxBytes];
    uint32_t base[kMaxBlocks];
    uint8_t offsets[kMaxBlocks][kBlockBytes];
    size_t bytes = 0;  // destination bytes of the band
};

// Fills the windows of plan.table[0 .. plan.bytes), for source lines of
// srcLineBytes bytes (every table entry is below srcLineBytes).
void buildWindows(Plan& plan, size_t srcLineBytes);

// The blend of the field conversion and the line blend, one byte:
// (b x f + a x (255 - f)) >> 8, f <= 255.
inline uint8_t blendByte(uint8_t b, uint8_t a, uint32_t f) {
    return static_cast<uint8_t>((b * f + a * (255 - f)) >> 8);
}

// out[k] = s[table[k]].
using GatherRowFunction = void (*)(const uint8_t* s, uint8_t* out, const Plan& plan);
// out[k] = (s1[table[k]] x f + s0[table[k]] x (255 - f)) >> 8, f <= 255.
using GatherBlendRowFunction = void (*)(const uint8_t* s1, const uint8_t* s0, uint32_t f, uint8_t* out,
                                        const Plan& plan);

void GatherRow_C(const uint8_t* s, uint8_t* out, const Plan& plan);
void GatherBlendRow_C(const uint8_t* s1, const uint8_t* s0, uint32_t f, uint8_t* out, const Plan& plan);
#if defined(OXM_X86_ROWS)
void GatherRow_SSSE3(const uint8_t* s, uint8_t* out, const Plan& plan);
void GatherBlendRow_SSSE3(const uint8_t* s1, const uint8_t* s0, uint32_t f, uint8_t* out, const Plan& plan);
#endif

extern const cpu::RowTable<GatherRowFunction> kGatherRows;
extern const cpu::RowTable<GatherBlendRowFunction> kGatherBlendRows;

}  // namespace gather
}  // namespace oxm

#endif
