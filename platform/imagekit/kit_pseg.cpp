/*
 * Reads a picture segment as a sequence of records, each starting with 0x5A, a big-endian length
 * and a three-byte type that recordOf sorts into the kinds handled here. A Walk steps through them
 * in file order. The image input descriptor must come before any picture data; it sets the 1-bit
 * size, the white-and-black palette and a default cell. Cell position records move the current
 * cell and may clear a rectangle, and raster records write bytes into that cell line by line.
 * Every pixel write goes through a PsegCanvas bounded by a work limit, whose count readPsegCounted
 * hands back.
 */
#include "imagekit/kit_pseg.h"

#include <cstring>
#include <memory>

#include "base/byte_order.h"
#include "base/still_limits.h"
#include "imagekit/kit_pseg_canvas.h"
#include "imagekit/kit_report.h"

namespace oxm {
namespace kit {
namespace {

constexpr uint8_t kIntroducer = 0x5A;
// The length counts itself, the type, the flags and the sequence number.
constexpr uint32_t kLengthOverhead = 8;
// The introducer plus the 8 bytes the length counts; the type follows the 2-byte length, at head +
// 3.
constexpr uint64_t kRecordHead = 1 + kLengthOverhead;
constexpr uint64_t kDescriptorBytes = 36;
constexpr uint64_t kCellPositionBytes = 12;
// Either fill dimension at this value means the cell position clears nothing.
constexpr uint32_t kNoFill = 0xFFFF;
// The work a walk may do, per byte of the file and of the picture: far more
// than any file of cells that tile their page needs, and a bound on the
// files whose fills and rasters overlap without end.
constexpr uint64_t kWorkPerByte = 4;

// Skipped records are passed over unread; Unknown ends the walk as damaged.
enum class Record { Skipped, Descriptor, CellPosition, Raster, EndBlock, Unknown };

Record recordOf(const uint8_t* type) {
    const uint32_t t = uint32_t(type[0]) << 16 | uint32_t(type[1]) << 8 | type[2];
    switch (t) {
        case 0xD3EEEE:  // comment
        case 0xD3A85F:  // begin page segment
        case 0xD3A87B:  // begin image block
        case 0xD3A77B:  // image output control
            return Record::Skipped;
        case 0xD3A67B: return Record::Descriptor;
        case 0xD3AC7B: return Record::CellPosition;
        case 0xD3EE7B: return Record::Raster;
        case 0xD3A97B: return Record::EndBlock;
        default: return Record::Unknown;
    }
}

struct Cell {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    // Carries over between raster records, so a cell's data may span several; a new cell position
    // starts it at 0.
    uint64_t written = 0;  // raster bytes placed in the cell so far
};

class Walk {
public:
    Walk(KitBytes& file, bool withPixels, KitPicture* picture)
        : file(file), withPixels(withPixels), picture(picture) {}

    // Zero until a descriptor in a pixel read has made the canvas.
    uint64_t work() const { return canvas ? canvas->work() : 0; }

    Failure run() {
        uint64_t at = 0;
        while (at < file.size()) {
            const uint8_t* head = nullptr;
            // Each record's head must be held in full, so a trailing fragment under 9 bytes is
            // refused.
            const Failure held = file.range(at, kRecordHead, &head);
            if (!held.ok()) return reported(held, refuse(at, "a record header runs past the end of the file"));
            if (head[0] != kIntroducer) return refuse(at, "a record does not start with 0x5A");
            const uint32_t length = loadBe16(head + 1);
            if (length < kLengthOverhead) return refuse(at, "a record's length is under 8");
            // A record spans 1 + length bytes: length 44 gives 36 data bytes, a full descriptor,
            // and length 8 gives no data.
            if (file.size() - at < 1 + uint64_t(length)) return refuse(at, "a record runs past the end of the file");
            const uint64_t dataBytes = length - kLengthOverhead;
            const uint8_t* data = nullptr;
            const Failure record = file.range(at + kRecordHead, dataBytes, &data);
            if (!record.ok()) return record;
            const Record kind = recordOf(head + 3);
            // The descriptor sets the cell, the picture size and the canvas these records use.
            if (!described && (kind == Record::Raster || kind == Record::CellPosition)) {
                return refuse(at, "picture data comes before the image input descriptor");
            }
            // A header-only read ends at the first picture data, once the size and palette are
            // known.
            if (!withPixels && (kind == Record::Raster || kind == Record::CellPosition)) return Failure{};
            Failure read;
            switch (kind) {
                case Record::Skipped: break;
                case Record::Descriptor: read = describe(at, data, dataBytes); break;
                case Record::CellPosition: read = position(at, data, dataBytes); break;
                case Record::Raster: read = raster(at, data, dataBytes); break;
                // The end of the image block ends the walk; bytes after it are not read.
                case Record::EndBlock: return finish(at);
                case Record::Unknown: return refuse(at, "bad/unknown record");
            }
            if (!read.ok()) return read;
            at += 1 + uint64_t(length);
        }
        // Running out of records without an end block is accepted if a descriptor was seen.
        return finish(at);
    }

private:
    Failure refuse(uint64_t at, const char* why) {
        return damaged("PSEG: %s (the record at byte %llu)", why, static_cast<unsigned long long>(at));
    }

    Failure finish(uint64_t at) { return described ? Failure{} : refuse(at, "no image input descriptor"); }

    Failure describe(uint64_t at, const uint8_t* data, uint64_t bytes) {
        if (described) return refuse(at, "a second image input descriptor");
        if (bytes < kDescriptorBytes) return refuse(at, "the image input descriptor is shorter than 36 bytes");
        // Width and height are big-endian 16-bit fields at offsets 18 and 20; the default cell
        // size is at 28 and 30.
        width = loadBe16(data + 18);
        height = loadBe16(data + 20);
        const uint32_t cellWidth = loadBe16(data + 28);
        const uint32_t cellHeight = loadBe16(data + 30);
        if (width == 0 || height == 0) return refuse(at, "the picture has no pixels");
        // Whole bytes a line let columns be counted in bytes, width / 8 of them.
        if (width % 8 != 0) return refuse(at, "the width is not a multiple of 8");
        if (!stillSizeIsSane(width, height)) {
            return unsupported("PSEG: %u x %u passes the largest still, %u on a side", width, height, kMaxStillSide);
        }
        // No default cell means one cell over the whole picture. A cell of zero width with nonzero
        // height passes here, and raster then refuses any data for it.
        if (cellWidth == 0 && cellHeight == 0) {
            cell = Cell{0, 0, width, height, 0};
        } else if (cellWidth % 8 != 0) {
            return refuse(at, "the default cell width is not a multiple of 8");
        } else {
            cell = Cell{0, 0, cellWidth, cellHeight, 0};
        }
        described = true;
        picture->width = width;
        picture->height = height;
        picture->bitsPerPixel = 1;
        picture->palette[0] = Rgb{255, 255, 255};
        picture->palette[1] = Rgb{0, 0, 0};
        stride = lineBytes(width, 1);
        if (withPixels) {
            // Zeroed bytes show as palette entry 0, white, wherever no raster writes.
            picture->data.assign(static_cast<size_t>(stride * height), 0);
            // Allows four touched bytes per byte of file and picture: a 1000-byte file and a
            // 64-by-64 picture with a stride of 8 give 4 * (1000 + 512) = 6048.
            const uint64_t limit = kWorkPerByte * (file.size() + stride * height);
            canvas = std::make_unique<PsegCanvas>(picture->data.data(), height, width / 8, stride, limit);
        }
        return Failure{};
    }

    Failure tooMuchWork(uint64_t at) {
        return damaged("PSEG: its fills and raster data would touch more than %llu bytes for each byte of the file "
                       "and the picture (the record at byte %llu)",
                       static_cast<unsigned long long>(kWorkPerByte), static_cast<unsigned long long>(at));
    }

    Failure position(uint64_t at, const uint8_t* data, uint64_t bytes) {
        if (bytes < kCellPositionBytes) return refuse(at, "the image cell position is shorter than 12 bytes");
        // Six big-endian 16-bit fields: x, y, width and height, then the fill width and height.
        Cell next{loadBe16(data), loadBe16(data + 2), loadBe16(data + 4), loadBe16(data + 6), 0};
        const uint32_t fillWidth = loadBe16(data + 8);
        const uint32_t fillHeight = loadBe16(data + 10);
        if (next.x % 8 != 0 || next.width % 8 != 0) return refuse(at, "a cell's x or width is not a multiple of 8");
        if (fillWidth != kNoFill && fillHeight != kNoFill) {
            // Clearing is clipped to the picture: what lies outside holds
            // no pixel to clear.
            if (!canvas->clear(next.y, uint64_t(next.y) + fillHeight, next.x / 8, (uint64_t(next.x) + fillWidth) / 8)) {
                // A false from the canvas means its work limit would be passed.
                return tooMuchWork(at);
            }
        }
        // Replacing the cell resets written to 0, so later raster data starts at the new cell's
        // top left.
        cell = next;
        return Failure{};
    }

    Failure raster(uint64_t at, const uint8_t* data, uint64_t bytes) {
        const uint32_t cellLine = cell.width / 8;
        if (bytes != 0 && cellLine == 0) return refuse(at, "raster data for a cell of no width");
        for (uint64_t i = 0; i < bytes; ++i, ++cell.written) {
            const uint64_t line = cell.y + cell.written / cellLine;
            const uint64_t column = cell.x / 8 + cell.written % cellLine;
            if (line >= height || column >= width / 8) return refuse(at, "raster data outside the picture");
            if (!canvas->write(static_cast<uint32_t>(line), static_cast<uint32_t>(column), data[i])) {
                return tooMuchWork(at);
            }
        }
        return Failure{};
    }

    KitBytes& file;
    const bool withPixels;
    KitPicture* const picture;
    // Set once by describe; a second descriptor is refused.
    bool described = false;
    uint32_t width = 0, height = 0;
    // Bytes a line in picture->data, from lineBytes(width, 1).
    uint64_t stride = 0;
    Cell cell;
    // Made only for a pixel read; position and raster run only then, so they may use it.
    std::unique_ptr<PsegCanvas> canvas;
};

}  // namespace

Failure readPseg(KitBytes& file, bool withPixels, KitPicture* picture) {
    return readPsegCounted(file, withPixels, picture, nullptr);
}

Failure readPsegCounted(KitBytes& file, bool withPixels, KitPicture* picture, uint64_t* work) {
    Walk walk(file, withPixels, picture);
    const Failure result = walk.run();
    // The work count is handed back whether or not the walk succeeded.
    if (work != nullptr) *work = walk.work();
    return result;
}

}  // namespace kit
}  // namespace oxm
