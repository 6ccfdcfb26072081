// The two parameter blocks handed to Morvik, byte for byte. Their layout is
// the interface to an outside library, so it is fixed here in offsets and
// little-endian 32-bit values rather than as C structs, whose padding and
// byte order would follow the compiler.
#ifndef OXMLIB2_LAUNCHER_JOB_LAYOUT_H
#define OXMLIB2_LAUNCHER_JOB_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace oxm {
namespace launcher {

constexpr std::size_t kTextFieldSize = 1024;

// ViGoParams, for viGo in modes "V" and "K".
constexpr std::size_t kViGoBlockSize = 3092;
constexpr std::size_t kViGoModule = 0;
constexpr std::size_t kViGoText1 = 4;
constexpr std::size_t kViGoNumber1 = 1028;
constexpr std::size_t kViGoText2 = 1032;
constexpr std::size_t kViGoNumber2 = 2056;
constexpr std::size_t kViGoText3 = 2060;
constexpr std::size_t kViGoNumber0 = 3084;
constexpr std::size_t kViGoLast = 3088;

// AGoGoParams, for aGoGo in mode "A".
constexpr std::size_t kAGoGoBlockSize = 1044;
constexpr std::size_t kAGoGoText = 0;
constexpr std::size_t kAGoGoNumber1 = 1024;
constexpr std::size_t kAGoGoNumber2 = 1028;
constexpr std::size_t kAGoGoNumber0 = 1032;
constexpr std::size_t kAGoGoModule = 1036;
constexpr std::size_t kAGoGoLast = 1040;

// What mode "K" puts in both number fields of its block.
constexpr int32_t kKeyModeNumber = 27;

inline void storeLe32(unsigned char* at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

inline uint32_t loadLe32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace launcher
}  // namespace oxm

#endif
