/*
 * Locates fixtures under the directory given at build time and reads the netpbm truth images into
 * RGBA pixels, top line first. From those pixels it works out the UYVY bytes and key bytes a
 * delivered picture must equal, using 15-bit fixed-point figures. expectedUyvy and alphaOf take a
 * Truth from readTruth; the three per-pixel functions are shared with tests that check single
 * colours.
 */
#include "still_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace stilltest {

std::string fixture(const std::string& name) { return std::string(OXM_STILL_FIXTURES) + "/" + name; }

namespace {

// The matrix as published: 15 fraction bits, sums shifted arithmetically.
int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// An arithmetic shift rounds negative sums down, so -1236750 >> 15 is -38, not -37, which red's Cb
// of 90 depends on.
int shifted(int sum) { return sum >> 15; }

// A token starting with '#' discards the rest of its line. Running out of tokens throws rather
// than returning an empty string.
std::string nextToken(std::istream& in) {
    std::string token;
    while (in >> token) {
        if (token[0] != '#') return token;
        std::string rest;
        std::getline(in, rest);
    }
    throw std::runtime_error("truth image ends early");
}

}  // namespace

// For red (255, 0, 0), 8421 * 255 >> 15 is 65, plus 16 gives Y 81. Cb is -38 + 128 = 90, and Cr is
// 14385 * 255 >> 15 = 111, plus 128 gives 239.
uint8_t lumaOf(const Pixel& p) { return clampByte(shifted(3211 * p.b + 16545 * p.g + 8421 * p.r) + 16); }
uint8_t blueDiffOf(const Pixel& p) { return clampByte(shifted(14385 * p.b - 9535 * p.g - 4850 * p.r) + 128); }
uint8_t redDiffOf(const Pixel& p) { return clampByte(shifted(-2327 * p.b - 12059 * p.g + 14385 * p.r) + 128); }

Truth readTruth(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    Truth truth;
    const std::string magic = nextToken(in);
    if (magic == "P7") {
        uint32_t depth = 0;
        for (std::string key = nextToken(in); key != "ENDHDR"; key = nextToken(in)) {
            if (key == "WIDTH") truth.width = std::stoul(nextToken(in));
            else if (key == "HEIGHT") truth.height = std::stoul(nextToken(in));
            else if (key == "DEPTH") depth = std::stoul(nextToken(in));
            else nextToken(in);
        }
        if (depth != 4) throw std::runtime_error("truth alpha image must be RGB_ALPHA");
        // Exactly one byte separates ENDHDR from the raw four-byte samples.
        in.get();  // the newline after ENDHDR
        for (uint32_t i = 0; i < truth.width * truth.height; ++i) {
            unsigned char q[4];
            in.read(reinterpret_cast<char*>(q), 4);
            truth.pixels.push_back({q[0], q[1], q[2], q[3]});
        }
        // The stream is checked once, after every sample has been read.
        if (!in) throw std::runtime_error("truth alpha image ends early");
        return truth;
    }
    truth.width = std::stoul(nextToken(in));
    truth.height = std::stoul(nextToken(in));
    // P1 has no maximum field, so 1 stands in for it.
    const uint32_t max = magic == "P1" ? 1 : std::stoul(nextToken(in));
    if (max != 1 && max != 255) throw std::runtime_error("truth images use 8-bit samples");
    for (uint32_t i = 0; i < truth.width * truth.height; ++i) {
        if (magic == "P1") {
            const uint8_t v = nextToken(in) == "1" ? 0 : 255;  // 1 is black
            truth.pixels.push_back({v, v, v, 255});
        } else if (magic == "P2") {
            const auto v = static_cast<uint8_t>(std::stoul(nextToken(in)));
            truth.pixels.push_back({v, v, v, 255});
        } else if (magic == "P3") {
            const auto r = static_cast<uint8_t>(std::stoul(nextToken(in)));
            const auto g = static_cast<uint8_t>(std::stoul(nextToken(in)));
            const auto b = static_cast<uint8_t>(std::stoul(nextToken(in)));
            truth.pixels.push_back({r, g, b, 255});
        } else {
            throw std::runtime_error("unexpected truth format " + magic);
        }
    }
    return truth;
}

std::vector<uint8_t> expectedUyvy(const Truth& truth) {
    std::vector<uint8_t> out;
    // Pairs run over the whole pixel list, so they match lines only when the width is even. A last
    // odd pixel is dropped.
    for (size_t i = 0; i + 1 < truth.pixels.size(); i += 2) {
        const Pixel& left = truth.pixels[i];
        const Pixel& right = truth.pixels[i + 1];
        out.push_back(blueDiffOf(left));
        out.push_back(lumaOf(left));
        out.push_back(redDiffOf(left));
        out.push_back(lumaOf(right));
    }
    return out;
}

// One key byte per pixel; the plain formats give 255 throughout.
std::vector<uint8_t> alphaOf(const Truth& truth) {
    std::vector<uint8_t> out;
    for (const Pixel& p : truth.pixels) out.push_back(p.a);
    return out;
}

}  // namespace stilltest
