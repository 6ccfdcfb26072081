// Detection of the processor's instruction levels, with cpuid and the
// operating system's register-state mask (xgetbv), and the caps on them.
#include "cpu_features.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/row_target.h"

#if defined(OXM_X86_ROWS)
#include <cpuid.h>
#endif

namespace oxm {
namespace cpu {

namespace {

#if defined(OXM_X86_ROWS)

constexpr uint32_t kLeaf1EdxSse2 = 1u << 26;
constexpr uint32_t kLeaf1EcxSsse3 = 1u << 9;
constexpr uint32_t kLeaf1EcxOsXsave = 1u << 27;
constexpr uint32_t kLeaf1EcxAvx = 1u << 28;
constexpr uint32_t kLeaf7EbxAvx2 = 1u << 5;
constexpr uint32_t kLeaf7EbxAvx512F = 1u << 16;
constexpr uint32_t kLeaf7EbxAvx512BW = 1u << 30;
constexpr uint32_t kLeaf7EcxAvx512Vbmi = 1u << 1;
// XCR0: SSE and AVX state (bits 1, 2); opmask, upper ZMM and high ZMM state (5, 6, 7).
constexpr uint64_t kYmmState = 0x06;
constexpr uint64_t kZmmState = 0xE6;

uint64_t extendedControlRegister0() {
    uint32_t eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (uint64_t{edx} << 32) | eax;
}

Level detect() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (edx & kLeaf1EdxSse2) == 0) return Level::C;
    if ((ecx & kLeaf1EcxSsse3) == 0) return Level::SSE2;
    if ((ecx & kLeaf1EcxOsXsave) == 0 || (ecx & kLeaf1EcxAvx) == 0) return Level::SSSE3;
    const uint64_t xcr0 = extendedControlRegister0();
    if ((xcr0 & kYmmState) != kYmmState || __get_cpuid_max(0, nullptr) < 7) return Level::SSSE3;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    if ((ebx & kLeaf7EbxAvx2) == 0) return Level::SSSE3;
    // The AVX-512 level asks for the byte permutes (VBMI) too, which the
    // palette rows need: every processor since the first with them has all
    // three; the few before run the AVX2 rows.
    const bool avx512 = (ebx & kLeaf7EbxAvx512F) != 0 && (ebx & kLeaf7EbxAvx512BW) != 0 &&
                        (ecx & kLeaf7EcxAvx512Vbmi) != 0 && (xcr0 & kZmmState) == kZmmState;
    return avx512 ? Level::AVX512 : Level::AVX2;
}

#else

Level detect() { return Level::C; }

#endif

const char* fromEnvironment(const char* name) { return std::getenv(name); }

Level lower(Level a, Level b) { return a < b ? a : b; }

// Set by setLevelCap; the widest level lifts the cap.
std::atomic<uint8_t> gLevelCap{static_cast<uint8_t>(Level::AVX512)};

}  // namespace

const char* levelName(Level level) {
    switch (level) {
        case Level::C: return "C";
        case Level::SSE2: return "SSE2";
        case Level::SSSE3: return "SSSE3";
        case Level::AVX2: return "AVX2";
        case Level::AVX512: return "AVX512";
    }
    return "?";
}

Level hardwareLevel() {
    static const Level detected = detect();
    return detected;
}

Level environmentCap(Lookup lookup) {
    struct Switch {
        const char* name;
        Level below;  // the widest level left when the switch is set
    };
    static constexpr Switch kSwitches[] = {{"OXM_DISABLE_SSE2", Level::C},
                                           {"OXM_DISABLE_SSSE3", Level::SSE2},
                                           {"OXM_DISABLE_AVX2", Level::SSSE3},
                                           {"OXM_DISABLE_AVX512", Level::AVX2}};
    Level cap = Level::AVX512;
    for (const Switch& s : kSwitches) {
        const char* value = lookup(s.name);
        if (value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0) cap = lower(cap, s.below);
    }
    return cap;
}

Level level() {
    static const Level allowed = lower(hardwareLevel(), environmentCap(fromEnvironment));
    return lower(allowed, static_cast<Level>(gLevelCap.load(std::memory_order_relaxed)));
}

Level setLevelCap(Level cap) {
    return static_cast<Level>(gLevelCap.exchange(static_cast<uint8_t>(cap), std::memory_order_relaxed));
}

}  // namespace cpu
}  // namespace oxm
