// The imaging kit the still loads and the type probe call: the one table that
// decides a still's format, the sources a reader takes its bytes from (a file
// or memory), and a reader of header, palette and pixel data per file. The
// stand-in lives in platform/imagekit/.
//
// The decision: a file whose first three bytes are FF D8 FF is a JPEG,
// whatever its name (the JPEG decoder of jpeg_library.h reads it); any other
// file is the first format, in the kit's table order, one of whose
// extensions equals the text after the last dot of its name, letter case
// aside; else no still at all.
//
// The kit's layout: bits per pixel 1, 4, 8, 24 or 32, palette entries red,
// green, blue, pixel data bottom line first with every line padded to a
// multiple of 4 bytes, the leftmost pixel in the high bits of a byte, 24-bit
// pixels B, G, R and 32-bit pixels B, G, R, A.
#ifndef OXMLIB2_STILL_IMAGE_KIT_H
#define OXMLIB2_STILL_IMAGE_KIT_H

#include <cstdint>
#include <memory>

#include "OxmFile.h"
#include "failure_record.h"

namespace oxm {
namespace kit {

constexpr uint32_t kPaletteEntries = 256;

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// Every kit call reports through the library's one failure record: no
// failure, or why and of which class (DAMAGED for broken bytes, UNSUPPORTED
// for a well-formed file of a layout not taken, NO_MEMORY, and the system's
// class with its own code when the system failed).

// The bytes of one picture file: opened by path, or held in memory.
class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // All `bytes` at `position`, or a failure (a read past the end is one).
    virtual Failure readAt(uint64_t position, void* buffer, uint64_t bytes) = 0;
    // The file that goes with this one, named like it with its extension
    // replaced by `extension` (appended to a name without one); where the
    // name's own extension is in capitals and the file system tells case
    // apart, `extension` in capitals is tried as well. Null, with the reason
    // in `result`, when there is none.
    virtual std::unique_ptr<Source> companion(const char* extension, Failure* result) = 0;
};

// The file at `path`, opened read-only; null with the system's reason.
std::unique_ptr<Source> openFileSource(const char* path, Failure* result);
// `bytes` in memory, which must outlive the source; its companion, whatever
// extension is asked for, is `companionBytes` when given.
std::unique_ptr<Source> memorySource(const uint8_t* bytes, uint64_t size, const uint8_t* companionBytes = nullptr,
                                     uint64_t companionSize = 0);

// A still's format: a row of the kit's table.
using Format = int32_t;
constexpr Format kNoFormat = -1;
// How many first bytes of a file the decision looks at.
constexpr uint32_t kDecisionBytes = 16;

// The decision for a file called `path` whose first bytes are `head` (fewer
// than kDecisionBytes when the file is shorter).
Format decideFormat(const char* path, const uint8_t* head, uint32_t headBytes);
// The format whose extensions claim `path`'s extension, or kNoFormat.
Format formatOfName(const char* path);
bool isJpeg(Format format);
// "Bitmap", "PNG", "JPEG", ...; "none" for kNoFormat.
const char* formatName(Format format);

// Reads one picture of a decided kit format (not JPEG) through `source`,
// which must outlive the reader: the header first, then the palette (below
// 24 bits) and the data, each at most once.
class ImageReader {
public:
    ImageReader();
    ~ImageReader();
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // Refuses a picture past the still limit and a file too short for what
    // it declares, before any pixel is allocated.
    Failure readHeader(Source& source, Format format);
    uint32_t width() const { return pictureWidth; }
    uint32_t height() const { return pictureHeight; }
    uint32_t bitsPerPixel() const { return pictureBits; }

    Failure readPalette(Rgb palette[kPaletteEntries]);
    // `bytes` is the size of `data`; the reader writes lineBytes(width, bits)
    // x height bytes and fails when they do not fit.
    Failure readData(uint8_t* data, uint64_t bytes);

    struct State;

private:
    std::unique_ptr<State> state;
    uint32_t pictureWidth = 0;
    uint32_t pictureHeight = 0;
    uint32_t pictureBits = 0;
};

// The depths whose data the kit hands over.
inline bool isKitDepth(int64_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

// One line of pixel data, padding included.
inline uint64_t lineBytes(uint64_t width, uint64_t bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

}  // namespace kit
}  // namespace oxm

#endif
