// One still loaded the way the cache serves it: size, then one frame read
// into buffers of exactly that size, with what was thrown, if anything.
#ifndef OXMLIB2_TESTS_STILL_LOAD_H
#define OXMLIB2_TESTS_STILL_LOAD_H

#include <cstdint>
#include <string>
#include <vector>

namespace stilltest {

struct Loaded {
    std::string thrown;  // empty when nothing was
    uint32_t width = 0, height = 0;
    bool delivered = false;
    bool keyDelivered = false;
    std::vector<uint8_t> video;
    std::vector<uint8_t> key;
};

Loaded loadStill(const std::string& path);

}  // namespace stilltest

#endif
