// Little- and big-endian loads and stores of fixed-width values at any
// address. Every reader of file bytes in the library uses these.
#ifndef OXMLIB2_BASE_BYTE_ORDER_H
#define OXMLIB2_BASE_BYTE_ORDER_H

#include <cstdint>

namespace oxm {

inline uint16_t loadLe16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }
inline uint32_t loadLe32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}
inline uint16_t loadBe16(const uint8_t* at) { return uint16_t((at[0] << 8) | at[1]); }
inline uint32_t loadBe32(const uint8_t* at) {
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}
inline void storeLe16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
inline void storeLe32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

}  // namespace oxm

#endif
