// What the still tests share: where the tool-made fixtures are, a reader for
// the plain netpbm truth images they were made from, and the UYVY a picture
// must come out as, worked out from its pixels with the published matrix
// figures rather than the library's code.
#ifndef OXMLIB2_TESTS_STILL_FIXTURE_H
#define OXMLIB2_TESTS_STILL_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace stilltest {

std::string fixture(const std::string& name);

struct Pixel {
    uint8_t r, g, b, a;
};

struct Truth {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Pixel> pixels;  // top line first
};

// P1, P2, P3 (plain) and P7 (RGB_ALPHA) files.
Truth readTruth(const std::string& path);

uint8_t lumaOf(const Pixel& p);
uint8_t blueDiffOf(const Pixel& p);
uint8_t redDiffOf(const Pixel& p);

// Cb, Y, Cr of the left pixel and Y of the right one, pair by pair.
std::vector<uint8_t> expectedUyvy(const Truth& truth);
std::vector<uint8_t> alphaOf(const Truth& truth);

}  // namespace stilltest

#endif
