// What a page segment costs to read: cell fills land on a picture that starts
// white, so the reader clears only what raster data wrote. Files of random
// records are read against a plain model that clears every fill byte by byte;
// files of thousands of overlapping fills over the largest picture are read
// by counting the bytes and lines the walk touches; a file built to make its
// fills revisit written lines without end is refused at the work limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "image_kit.h"
#include "imagekit/kit_bytes.h"
#include "imagekit/kit_picture.h"
#include "imagekit/kit_pseg.h"
#include "older_kit_writers.h"

namespace {

using stilltest::Bytes;
namespace kit = oxm::kit;

struct Walked {
    oxm::Failure result;
    kit::KitPicture picture;
    uint64_t work = 0;
};

Walked walk(const Bytes& file) {
    Walked out;
    const std::unique_ptr<kit::Source> source = kit::memorySource(file.data(), file.size());
    kit::KitBytes bytes(*source);
    out.result = kit::readPsegCounted(bytes, true, &out.picture, &out.work);
    return out;
}

// The records a case is made of, and the picture they make when every fill
// clears its whole area byte by byte (lines from the top, width / 8 bytes).
struct Model {
    uint32_t lineBytes, lines;
    std::vector<uint8_t> pixels;
    uint32_t cellX = 0, cellY = 0, cellLine = 0;
    uint64_t written = 0;
    std::vector<Bytes> records;

    Model(uint32_t width, uint32_t height)
        : lineBytes(width / 8), lines(height), pixels(size_t(width / 8) * height, 0), cellLine(width / 8) {}

    void position(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t fillWidth, uint16_t fillHeight) {
        records.push_back(stilltest::psegCellPosition(x, y, width, height, fillWidth, fillHeight));
        if (fillWidth != 0xFFFF && fillHeight != 0xFFFF) {
            for (uint64_t line = y; line < uint64_t(y) + fillHeight && line < lines; ++line) {
                for (uint64_t column = x / 8u; column < (uint64_t(x) + fillWidth) / 8 && column < lineBytes; ++column) {
                    pixels[line * lineBytes + column] = 0;
                }
            }
        }
        cellX = x;
        cellY = y;
        cellLine = width / 8u;
        written = 0;
    }
    // Raster bytes that stay inside the picture.
    void raster(const Bytes& data) {
        records.push_back(stilltest::psegRecord(stilltest::kPsegRaster, data));
        for (uint8_t value : data) {
            const uint64_t line = cellY + written / cellLine;
            const uint64_t column = cellX / 8u + written % cellLine;
            pixels[line * lineBytes + column] = value;
            ++written;
        }
    }
    // How many raster bytes the current cell still takes inside the picture.
    uint64_t room() const {
        if (cellLine == 0 || cellX / 8u + cellLine > lineBytes || cellY >= lines) return 0;
        const uint64_t cellBytes = uint64_t(lines - cellY) * cellLine;
        return cellBytes - written;
    }
};

void expectModel(const Model& model, const Walked& got) {
    ASSERT_TRUE(got.result.ok()) << got.result.what;
    const uint64_t stride = kit::lineBytes(model.lineBytes * 8u, 1);
    for (uint32_t line = 0; line < model.lines; ++line) {
        const uint8_t* row = got.picture.data.data() + uint64_t(model.lines - 1 - line) * stride;
        for (uint32_t column = 0; column < model.lineBytes; ++column) {
            ASSERT_EQ(row[column], model.pixels[size_t(line) * model.lineBytes + column])
                << "line " << line << ", byte " << column;
        }
    }
}

TEST(KitPsegWork, FillsOverWrittenBytesMakeThePictureOfClearingEveryFillByteByByte) {
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const uint32_t width = 8u * (1 + random() % 8), height = 1 + random() % 12;
        Model model(width, height);
        const int steps = 1 + int(random() % 12);
        for (int step = 0; step < steps; ++step) {
            if (random() % 2 == 0) {
                // Cells and fills anywhere, also partly or wholly outside.
                const uint16_t x = uint16_t(8 * (random() % 9)), y = uint16_t(random() % 14);
                const uint16_t cellWidth = uint16_t(8 * (1 + random() % 4)), cellHeight = uint16_t(1 + random() % 4);
                const bool fill = random() % 4 != 0;
                model.position(x, y, cellWidth, cellHeight, fill ? uint16_t(random() % 80) : 0xFFFF,
                               fill ? uint16_t(random() % 16) : 0xFFFF);
            } else {
                Bytes data(random() % (model.room() + 1));
                for (uint8_t& b : data) b = random() % 3 == 0 ? 0 : uint8_t(random());
                model.raster(data);
            }
        }
        const Bytes file = stilltest::psegFile(stilltest::psegDescriptor(uint16_t(width), uint16_t(height)),
                                               model.records);
        expectModel(model, walk(file));
    }
}

// The largest picture, one black byte in its top and bottom lines, then
// `fills` fills of the whole page, each after `rewrites` of those two bytes.
Bytes pageOfFills(uint32_t fills, bool rewriteBeforeEachFill) {
    const uint16_t side = 16384;
    const Bytes corners[] = {stilltest::psegCellPosition(0, 0, 8, 1), stilltest::psegRecord(stilltest::kPsegRaster, {0xFF}),
                             stilltest::psegCellPosition(0, side - 1, 8, 1),
                             stilltest::psegRecord(stilltest::kPsegRaster, {0xFF})};
    const Bytes fill = stilltest::psegCellPosition(0, 0, 8, 1, side, side);
    std::vector<Bytes> body;
    for (uint32_t i = 0; i < fills; ++i) {
        if (i == 0 || rewriteBeforeEachFill) body.insert(body.end(), std::begin(corners), std::end(corners));
        body.push_back(fill);
    }
    return stilltest::psegFile(stilltest::psegDescriptor(side, side), body);
}

TEST(KitPsegWork, ThousandsOfWholePageFillsCostTheirWrittenBytesNotTheirArea) {
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {{"3000 fills after two written bytes", pageOfFills(3000, false)},
                          {"700 rounds of two written bytes and a fill", pageOfFills(700, true)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.file.size(), 64u * 1024u);
        const Walked got = walk(c.file);
        ASSERT_TRUE(got.result.ok()) << got.result.what;
        // Clearing each fill's area byte by byte would touch 32 MiB a fill.
        EXPECT_LE(got.work, c.file.size());
        // The last fill left the page white.
        const std::vector<uint8_t>& pixels = got.picture.data;
        EXPECT_EQ(pixels.front(), 0);
        EXPECT_EQ(pixels.back(), 0);
    }
}

TEST(KitPsegWork, FillsThatRevisitWrittenLinesWithoutEndAreRefusedAtTheWorkLimit) {
    // A narrow page whose every line holds a black byte in column 0, then
    // fills of column 1 alone over all its lines: each visits every line
    // and clears nothing.
    const uint16_t lines = 16384;
    std::vector<Bytes> body = {stilltest::psegCellPosition(0, 0, 8, lines),
                               stilltest::psegRecord(stilltest::kPsegRaster, Bytes(lines / 2, 0x80)),
                               stilltest::psegRecord(stilltest::kPsegRaster, Bytes(lines / 2, 0x80))};
    for (int i = 0; i < 100; ++i) body.push_back(stilltest::psegCellPosition(8, 0, 8, 1, 8, lines));
    const Bytes file = stilltest::psegFile(stilltest::psegDescriptor(16, lines), body);
    const Walked got = walk(file);
    EXPECT_EQ(got.result.code, OXMLIB_ERROR_DAMAGED);
    EXPECT_NE(std::string(got.result.what).find("would touch more than 4 bytes"), std::string::npos)
        << got.result.what;
    const uint64_t picture = kit::lineBytes(16, 1) * lines;
    EXPECT_LE(got.work, 4 * (file.size() + picture));
}

}  // namespace
