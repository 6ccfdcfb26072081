// The conversions of each held form, on hand-made data where a single byte
// shows the rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "still/still_convert.h"
#include "still_fixture.h"

namespace {

using oxm::StillPixelFormat;

// Entry k holds Cb k, Y k + 1, Cr k + 2 and its Y again, as every converted
// entry is a pair of two equal pixels; every byte delivered tells which entry
// and which position it came from.
std::vector<uint32_t> tellTalePalette() {
    std::vector<uint32_t> palette(256);
    for (uint32_t k = 0; k < 256; ++k) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k + 1), static_cast<uint8_t>(k + 2),
                                  static_cast<uint8_t>(k + 1)};
        std::memcpy(&palette[k], bytes, 4);
    }
    return palette;
}

std::vector<uint8_t> deliver(StillPixelFormat format, const std::vector<uint8_t>& held, uint32_t width,
                             uint32_t height, const std::vector<uint32_t>& palette) {
    std::vector<uint8_t> video(width * height * 2 + 8, 0xEE);
    oxm::deliverPicture(format, held.data(), width, height, palette.data(), video.data());
    for (size_t k = width * height * 2; k < video.size(); ++k) EXPECT_EQ(video[k], 0xEE) << "written past";
    video.resize(width * height * 2);
    return video;
}

TEST(StillConvert, FourBitPairUsesLeftEntryAndRightLuma) {
    // 2 x 1: one byte 0x1F then padding to 4 bytes.
    const auto video = deliver(StillPixelFormat::Indexed4, {0x1F, 0xAB, 0xCD, 0xEF}, 2, 1, tellTalePalette());
    EXPECT_EQ(video, (std::vector<uint8_t>{1, 2, 3, 15 + 1}));
}

TEST(StillConvert, OneBitTwelveWideUsesFirstBitsOfLastByteAndSkipsPadding) {
    // 12 x 2, bottom line first. Line bytes: 2 of pixels + 2 of padding.
    // Top line 1010 0110 1100, bottom line 0101 1001 0011.
    const std::vector<uint8_t> held = {0x59, 0x3F, 0xFF, 0xFF, 0xA6, 0xCF, 0xFF, 0xFF};
    const auto palette = tellTalePalette();
    const auto video = deliver(StillPixelFormat::Indexed1, held, 12, 2, palette);
    const int top[12] = {1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    const int bottom[12] = {0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1};
    for (int line = 0; line < 2; ++line) {
        const int* bits = line == 0 ? top : bottom;
        for (int k = 0; k < 6; ++k) {
            const uint8_t* pair = &video[line * 24 + 4 * k];
            EXPECT_EQ(pair[0], bits[2 * k]) << "line " << line << " pair " << k;
            EXPECT_EQ(pair[3], bits[2 * k + 1] + 1) << "line " << line << " pair " << k;
        }
    }
}

TEST(StillConvert, EightBitLinesAreTurnedOver) {
    // 2 x 2: bottom line indices 5, 6; top line 7, 8.
    const std::vector<uint8_t> held = {5, 6, 0, 0, 7, 8, 0, 0};
    const auto video = deliver(StillPixelFormat::Indexed8, held, 2, 2, tellTalePalette());
    EXPECT_EQ(video, (std::vector<uint8_t>{7, 8, 9, 9, 5, 6, 7, 7}));
}

TEST(StillConvert, JpegSamplesPassUnchanged) {
    const std::vector<uint32_t> palette(256);
    EXPECT_EQ(deliver(StillPixelFormat::JpegGrey, {0, 255}, 2, 1, palette), (std::vector<uint8_t>{128, 0, 128, 255}));
    // Y0 Cb0 Cr0 Y1 Cb1 Cr1: the right pixel's chroma is dropped.
    EXPECT_EQ(deliver(StillPixelFormat::JpegYCbCr, {0, 10, 20, 255, 30, 40}, 2, 1, palette),
              (std::vector<uint8_t>{10, 0, 20, 255}));
}

TEST(StillConvert, KitTwentyFourBitTurnsOverAndConvertsEveryPixel) {
    // 10 x 2, 30 bytes a line plus 2 of padding; the first stored line is red,
    // the second blue, so the delivered top line is blue.
    std::vector<uint8_t> kit;
    for (int i = 0; i < 10; ++i) kit.insert(kit.end(), {0, 0, 255});
    kit.insert(kit.end(), {0x77, 0x77});
    for (int i = 0; i < 10; ++i) kit.insert(kit.end(), {255, 0, 0});
    kit.insert(kit.end(), {0x77, 0x77});
    std::vector<uint8_t> picture(40, 0);
    oxm::convertKit24ToUyvy(kit.data(), 10, 2, picture.data());
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(std::vector<uint8_t>(picture.begin() + 4 * k, picture.begin() + 4 * k + 4),
                  (std::vector<uint8_t>{239, 40, 109, 40}));
        EXPECT_EQ(std::vector<uint8_t>(picture.begin() + 20 + 4 * k, picture.begin() + 24 + 4 * k),
                  (std::vector<uint8_t>{90, 81, 239, 81}));
    }
}

TEST(StillConvert, KitThirtyTwoBitPutsAlphaIntoTheKeyPlane) {
    // 2 x 2, bottom line first: bottom alphas 0x10, 0x20; top 0x40, 0x80.
    const std::vector<uint8_t> kit = {0, 0, 0, 0x10, 255, 255, 255, 0x20, 0, 0, 255, 0x40, 0, 255, 0, 0x80};
    std::vector<uint8_t> picture(8), key(4);
    oxm::convertKit32ToUyvy(kit.data(), 2, 2, picture.data(), key.data());
    EXPECT_EQ(key, (std::vector<uint8_t>{0x40, 0x80, 0x10, 0x20}));
    EXPECT_EQ(picture, (std::vector<uint8_t>{90, 81, 239, 144, 128, 16, 128, 235}));
}

TEST(StillConvert, PaletteEntriesBecomePairsOfTheirColour) {
    oxm::kit::Rgb palette[256] = {};
    palette[0] = {255, 0, 0};
    palette[1] = {0, 255, 0};
    palette[255] = {128, 128, 128};
    uint32_t yuv[256];
    oxm::convertPaletteToUyvy(palette, yuv);
    const auto bytesOf = [&](int k) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &yuv[k], 4);
        return b;
    };
    EXPECT_EQ(bytesOf(0), (std::vector<uint8_t>{90, 81, 239, 81}));
    EXPECT_EQ(bytesOf(1), (std::vector<uint8_t>{53, 144, 34, 144}));
    EXPECT_EQ(bytesOf(2), (std::vector<uint8_t>{128, 16, 128, 16}));
    EXPECT_EQ(bytesOf(255), (std::vector<uint8_t>{128, 126, 127, 126}));
}

}  // namespace
