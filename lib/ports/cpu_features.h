// The one dispatcher of the vectorised rows: what the processor runs,
// detected once, and the choice of a row from each family's table.
//
// Instruction levels build on each other (every processor with AVX2 has
// SSSE3, every one with AVX-512BW has AVX2), so a row of level L may use
// every level below L too; the AVX512 level is AVX-512 F, BW and VBMI. Each
// family of rows (BlendRow_*, GatherRow_*, BgrxToUyvyRow_*, BgrToUyvyRow_*,
// PaletteRow_*, ...) lists its rows in a RowTable indexed by level, null
// where it has none of that level; chooseRow hands out the widest row at or
// below the current level.
//
// Masking, for tests, benchmarks and a processor that misbehaves: an
// environment variable OXM_DISABLE_SSE2, OXM_DISABLE_SSSE3, OXM_DISABLE_AVX2
// or OXM_DISABLE_AVX512 set to anything but "" or "0" keeps that level and
// every level above it out of use (OXM_DISABLE_SSE2=1 runs the portable rows
// only). It is read once, with the processor's features. Tests also cap the
// level at run time with setLevelCap, so that one process runs whole planes
// at every level.
#ifndef OXMLIB2_PLATFORM_CPU_FEATURES_H
#define OXMLIB2_PLATFORM_CPU_FEATURES_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace oxm {
namespace cpu {

enum class Level : uint8_t { C = 0, SSE2 = 1, SSSE3 = 2, AVX2 = 3, AVX512 = 4 };
constexpr size_t kLevels = 5;
constexpr Level kAllLevels[kLevels] = {Level::C, Level::SSE2, Level::SSSE3, Level::AVX2, Level::AVX512};

// "C", "SSE2", "SSSE3", "AVX2", "AVX512".
const char* levelName(Level level);

// The widest level this processor and its operating system run (AVX2 and
// AVX-512 count only where the system saves the wide registers), detected
// at the first call and kept.
Level hardwareLevel();

// The cap the OXM_DISABLE_* variables put on the level, looked up through
// `lookup` (std::getenv for the library; tests pass their own).
using Lookup = const char* (*)(const char* name);
Level environmentCap(Lookup lookup);

// The level rows are chosen by: the hardware level, under the environment's
// cap (read once) and under the cap of setLevelCap.
Level level();

// Caps the level from now on (Level::AVX512 lifts the cap); returns the cap
// it replaces. For tests and benchmarks; the library never calls it.
Level setLevelCap(Level cap);

// Caps the level for as long as it lives, then puts the cap back.
class ScopedLevelCap {
public:
    explicit ScopedLevelCap(Level cap) : previous_(setLevelCap(cap)) {}
    ~ScopedLevelCap() { setLevelCap(previous_); }
    ScopedLevelCap(const ScopedLevelCap&) = delete;
    ScopedLevelCap& operator=(const ScopedLevelCap&) = delete;

private:
    Level previous_;
};

// One family's rows, indexed by level; entry 0 (the portable row) is never null.
template <typename Row>
using RowTable = std::array<Row, kLevels>;

inline size_t indexOf(Level level) { return static_cast<size_t>(level); }

// The widest row of the table at or below the current level.
template <typename Row>
Row chooseRow(const RowTable<Row>& rows) {
    for (size_t l = indexOf(level()) + 1; l-- > 1;)
        if (rows[l] != nullptr) return rows[l];
    return rows[0];
}

// The row of exactly that level, or null when the table has none or the
// processor cannot run it (whatever the caps). For tests.
template <typename Row>
Row rowAt(const RowTable<Row>& rows, Level at) {
    return at <= hardwareLevel() ? rows[indexOf(at)] : nullptr;
}

}  // namespace cpu
}  // namespace oxm

#endif
