// The still's two loads: the header (size and alpha) and the image. The
// kit's table decides the format once, from the file's first bytes and its
// name (a JPEG by its content whatever its name, every other format by its
// extension); the header load's decision is kept for the image load, which
// opens the file again itself. Each load runs once in the life of a still,
// closes what it opened on every path out, records every failure it
// meets with the decoder's reason and class, and sizes every buffer with
// checked products from sizes the decoders have already held against
// kMaxStillSide.
#include <cstdint>
#include <utility>

#include "base/checked_size.h"
#include "base/failure.h"
#include "image_kit.h"
#include "jpeg_library.h"
#include "still/oxm_file_still.h"
#include "still/still_convert.h"
#include "still/still_messages.h"

namespace {

using oxm::Failure;
using oxm::PoolBuffer;
using oxm::StillPixelFormat;
namespace kit = oxm::kit;

constexpr const char* kCall = "OxmFile_Still";

// Records `failure` as the thread's last and raises the still's `message`.
[[noreturn]] void refuse(const char* path, const Failure& failure, const char* message) {
    oxm::recordFailure(kCall, path, failure);
    throw message;
}

// The messages a load raises are those of its decoders tried in turn: a file
// the JPEG decoder gives up on goes to the kit, which refuses a name it does
// not claim before it opens anything.
bool kitClaimsName(const char* path) { return kit::formatOfName(path) != kit::kNoFormat; }
const char* unopenedMessage(const char* path) {
    return kitClaimsName(path) ? oxm::kMsgStillCannotOpen : oxm::kMsgNotValidFileType;
}
const char* unreadMessage(const char* path) {
    return kitClaimsName(path) ? oxm::kMsgStillCannotReadHeader : oxm::kMsgNotValidFileType;
}

// UYVY carries pixels in pairs: a picture of odd width has no UYVY form.
bool evenWidth(uint32_t width, Failure* why) {
    if (width % 2 == 0) return true;
    *why = oxm::makeFailure(OXMLIB_ERROR_UNSUPPORTED, 0,
                            "a picture %u pixels wide: pixels go in pairs, so the width must be even", width);
    return false;
}

// A decoder record from a successful initialise to its one free.
class JpegRecord {
public:
    explicit JpegRecord(kit::Source& source) : ready(oxm::jpeg::initialise(&record)) {
        if (ready.ok()) record.source = &source;
    }
    ~JpegRecord() {
        if (ready.ok()) oxm::jpeg::release(&record);
    }
    JpegRecord(const JpegRecord&) = delete;
    JpegRecord& operator=(const JpegRecord&) = delete;

    oxm::Failure read(oxm::jpeg::ReadMode mode) { return ready.ok() ? oxm::jpeg::read(&record, mode) : ready; }
    oxm::jpeg::CoreProperties& get() { return record; }

private:
    oxm::jpeg::CoreProperties record;
    const oxm::Failure ready;
};

// width x height x perPixel as a pool request, or false when it cannot be one.
bool poolSize(uint64_t width, uint64_t height, uint64_t perPixel, uint32_t* bytes) {
    uint64_t pixels = 0, total = 0;
    if (!oxm::checkedMultiply(width, height, &pixels) || !oxm::checkedMultiply(pixels, perPixel, &total) ||
        total > UINT32_MAX) {
        return false;
    }
    *bytes = static_cast<uint32_t>(total);
    return true;
}

Failure noMemory(const char* what) { return oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for %s", what); }

}  // namespace

std::unique_ptr<kit::Source> OxmFile_Still::OpenAndDecide() {
    const char* path = imagePath.get();
    oxm::Failure opened;
    std::unique_ptr<kit::Source> source = openSource(path, openerContext, &opened);
    if (!source) refuse(path, opened, unopenedMessage(path));
    if (!formatDecided) {
        uint8_t head[kit::kDecisionBytes] = {};
        const uint32_t count =
            static_cast<uint32_t>(source->size() < kit::kDecisionBytes ? source->size() : kit::kDecisionBytes);
        const oxm::Failure read = source->readAt(0, head, count);
        if (!read.ok()) refuse(path, read, unreadMessage(path));
        format = kit::decideFormat(path, head, count);
        formatDecided = true;
    }
    if (format == kit::kNoFormat) {
        refuse(path,
               oxm::makeFailure(OXMLIB_ERROR_NOT_A_CLIP, 0,
                                "neither a JPEG (its first bytes are not FF D8 FF) nor named as an image the "
                                "imaging kit reads"),
               oxm::kMsgNotValidFileType);
    }
    return source;
}

void OxmFile_Still::LoadHeader() {
    headerLoaded = true;
    hasAlpha = false;
    const std::unique_ptr<kit::Source> source = OpenAndDecide();
    if (kit::isJpeg(format)) {
        JpegRecord jpeg(*source);
        const oxm::Failure read = jpeg.read(oxm::jpeg::ReadMode::Parameters);
        if (!read.ok()) refuse(imagePath.get(), read, unreadMessage(imagePath.get()));
        imageWidth = jpeg.get().imageWidth;
        imageHeight = jpeg.get().imageHeight;
        return;
    }
    kit::ImageReader reader;
    const oxm::Failure read = reader.readHeader(*source, format);
    if (!read.ok()) refuse(imagePath.get(), read, oxm::kMsgStillCannotReadHeader);
    imageWidth = reader.width();
    imageHeight = reader.height();
    hasAlpha = reader.bitsPerPixel() == 32;
}

bool OxmFile_Still::LoadImage(Failure* why) {
    // Callers size their buffers from the size they were told. A file that
    // reads differently now (changed since) must not be delivered at
    // another size.
    const bool sizeReported = headerLoaded;
    const uint32_t reportedWidth = imageWidth;
    const uint32_t reportedHeight = imageHeight;
    headerLoaded = true;
    imageLoaded = true;
    pixelFormat = StillPixelFormat::None;
    picture.reset();
    alphaPlane.reset();
    const std::unique_ptr<kit::Source> source = OpenAndDecide();
    const bool loaded = kit::isJpeg(format) ? LoadJpegImage(*source, why) : LoadKitImage(*source, why);
    if (sizeReported && (imageWidth != reportedWidth || imageHeight != reportedHeight)) {
        *why = oxm::makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the picture reads %u x %u now, not the %u x %u reported",
                                imageWidth, imageHeight, reportedWidth, reportedHeight);
        pixelFormat = StillPixelFormat::None;
        picture.reset();
        alphaPlane.reset();
        return false;
    }
    return loaded;
}

bool OxmFile_Still::LoadJpegImage(kit::Source& source, Failure* why) {
    JpegRecord jpeg(source);
    const char* path = imagePath.get();
    const oxm::Failure parameters = jpeg.read(oxm::jpeg::ReadMode::Parameters);
    if (!parameters.ok()) refuse(path, parameters, unreadMessage(path));
    oxm::jpeg::CoreProperties& record = jpeg.get();
    imageWidth = record.imageWidth;
    imageHeight = record.imageHeight;
    hasAlpha = false;
    if (!evenWidth(record.imageWidth, why)) return false;
    const uint32_t channels = record.imageChannels;
    uint32_t bytes = 0;
    if (channels != 1 && channels != 3) {
        *why = oxm::makeFailure(OXMLIB_ERROR_UNSUPPORTED, 0, "JPEG: %u components", channels);
        return false;
    }
    if (!poolSize(record.imageWidth, record.imageHeight, channels, &bytes)) {
        *why = noMemory("the decoded samples");
        return false;
    }
    PoolBuffer samples = PoolBuffer::take(bytes);
    if (samples.empty()) {
        *why = noMemory("the decoded samples");
        return false;
    }
    record.outputBuffer = samples.get();
    record.outputBufferBytes = bytes;
    record.outputWidth = record.imageWidth;
    record.outputHeight = record.imageHeight;
    record.outputPadding = 0;
    record.outputChannels = channels;
    record.imageColourSpace = oxm::jpeg::kColourAsStored;
    record.outputColourSpace = oxm::jpeg::kColourAsStored;
    // A file the decoder cannot read whole is one it does not take: the
    // load raises as when its parameters could not be read.
    const oxm::Failure whole = jpeg.read(oxm::jpeg::ReadMode::WholeImage);
    if (!whole.ok()) refuse(path, whole, unreadMessage(path));
    imageWidth = record.imageWidth;
    imageHeight = record.imageHeight;
    pixelFormat = channels == 1 ? StillPixelFormat::JpegGrey : StillPixelFormat::JpegYCbCr;
    picture = std::move(samples);
    return true;
}

bool OxmFile_Still::LoadKitImage(kit::Source& source, Failure* why) {
    kit::ImageReader reader;
    const oxm::Failure header = reader.readHeader(source, format);
    if (!header.ok()) refuse(imagePath.get(), header, oxm::kMsgStillCannotReadHeader);
    const uint32_t width = reader.width();
    const uint32_t height = reader.height();
    const uint32_t bits = reader.bitsPerPixel();
    imageWidth = width;
    imageHeight = height;
    hasAlpha = false;
    if (!evenWidth(width, why)) return false;

    if (bits < 24) {
        kit::Rgb palette[kit::kPaletteEntries];
        const oxm::Failure read = reader.readPalette(palette);
        if (!read.ok()) {
            *why = read;
            return false;
        }
        oxm::convertPaletteToUyvy(palette, yuvPalette);
    }
    uint32_t dataBytes = 0;
    if (!poolSize(kit::lineBytes(width, bits), height, 1, &dataBytes)) {
        *why = noMemory("the pixels");
        return false;
    }
    PoolBuffer data = PoolBuffer::take(dataBytes);
    if (data.empty()) {
        *why = noMemory("the pixels");
        return false;
    }
    const oxm::Failure read = reader.readData(data.get(), dataBytes);
    if (!read.ok()) {
        *why = read;
        return false;
    }

    if (bits < 24) {
        pixelFormat = bits == 1 ? StillPixelFormat::Indexed1 : bits == 4 ? StillPixelFormat::Indexed4
                                                                         : StillPixelFormat::Indexed8;
        paletteReads.prepare(yuvPalette, bits, uint64_t(width / 2) * height);
        picture = std::move(data);
        return true;
    }
    if (bits == 32) hasAlpha = true;
    // Both sides are within kMaxStillSide, so these products fit.
    PoolBuffer converted = PoolBuffer::take(width * height * 2);
    PoolBuffer key = bits == 32 ? PoolBuffer::take(width * height) : PoolBuffer();
    if (converted.empty() || (bits == 32 && key.empty())) {
        // No picture, but no failed load either: the pool is spent.
        *why = noMemory("the converted picture");
        return true;
    }
    if (bits == 24) {
        oxm::convertKit24ToUyvy(data.get(), width, height, converted.get());
    } else {
        oxm::convertKit32ToUyvy(data.get(), width, height, converted.get(), key.get());
        alphaPlane = std::move(key);
    }
    picture = std::move(converted);
    pixelFormat = StillPixelFormat::Uyvy;
    return true;
}
