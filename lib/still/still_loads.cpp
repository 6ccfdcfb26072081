// The still's two loads: the header (size and alpha) and the image. The JPEG
// decoder is offered every file first, whatever its name; the imaging kit,
// chosen by the name's extension, comes second. Each load runs once in the
// life of a still, closes what it opened on every path out, and sizes every
// buffer with checked products from sizes the decoders have already held
// against kMaxStillSide.
#include <cstdint>
#include <utility>

#include "base/checked_size.h"
#include "base/last_error.h"
#include "file_io.h"
#include "image_kit.h"
#include "jpeg_library.h"
#include "still/oxm_file_still.h"
#include "still/still_convert.h"
#include "still/still_messages.h"

namespace {

using oxm::PoolBuffer;
using oxm::StillPixelFormat;

// UYVY carries pixels in pairs: a picture of odd width has no UYVY form.
bool evenWidth(uint32_t width) {
    if (width % 2 == 0) return true;
    oxm::noteCause("a picture %u pixels wide: pixels go in pairs, so the width must be even", width);
    return false;
}

// A decoder record from a successful initialise to its one free.
class JpegRecord {
public:
    explicit JpegRecord(const char* path) : ready(oxm::jpeg::initialise(&record) == oxm::jpeg::kOk) {
        if (ready) record.path = path;
    }
    ~JpegRecord() {
        if (ready) oxm::jpeg::release(&record);
    }
    JpegRecord(const JpegRecord&) = delete;
    JpegRecord& operator=(const JpegRecord&) = delete;

    bool read(oxm::jpeg::ReadMode mode) { return ready && oxm::jpeg::read(&record, mode) == oxm::jpeg::kOk; }
    oxm::jpeg::CoreProperties& get() { return record; }

private:
    oxm::jpeg::CoreProperties record;
    const bool ready;
};

// A file the kit reads through, closed when the load is done with it.
class KitFile {
public:
    explicit KitFile(const char* path)
        : handle(oxm::platform::openFile(path, oxm::platform::kGenericRead,
                                         oxm::platform::kShareRead | oxm::platform::kShareWrite,
                                         oxm::platform::Disposition::OpenExisting,
                                         oxm::platform::kAttributeNormal | oxm::platform::kSequentialScan)
                     .release()) {}
    ~KitFile() { oxm::platform::closeFile(handle); }
    KitFile(const KitFile&) = delete;
    KitFile& operator=(const KitFile&) = delete;

    bool isOpen() const { return handle != OXM_NO_HANDLE; }
    OxmHandle get() const { return handle; }

private:
    OxmHandle handle;
};

// The kit's steps that both loads share: guess, open, header. Throws the
// still's messages; on return the file is open and the header read.
struct KitImage {
    explicit KitImage(const char* path) : file(path) {}
    KitFile file;
    int32_t format = -1;
    oxm::kit::ImageDescriptor image;
};

void openKitImage(const char* path, KitImage* kit) {
    if (oxm::kit::guessType(path, &kit->format) != oxm::kit::kOk) throw oxm::kMsgNotValidFileType;
    if (!kit->file.isOpen()) throw oxm::kMsgStillCannotOpen;
    if (oxm::kit::readHeader(path, kit->file.get(), kit->format, &kit->image, "") != oxm::kit::kOk ||
        kit->image.width <= 0 || kit->image.height <= 0) {
        throw oxm::kMsgStillCannotReadHeader;
    }
}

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

}  // namespace

void OxmFile_Still::LoadHeader() {
    headerLoaded = true;
    hasAlpha = false;
    {
        JpegRecord jpeg(imagePath.get());
        if (jpeg.read(oxm::jpeg::ReadMode::Parameters)) {
            imageWidth = jpeg.get().imageWidth;
            imageHeight = jpeg.get().imageHeight;
            return;
        }
    }
    KitImage kit(imagePath.get());
    openKitImage(imagePath.get(), &kit);
    imageWidth = static_cast<uint32_t>(kit.image.width);
    imageHeight = static_cast<uint32_t>(kit.image.height);
    hasAlpha = kit.image.bitsPerPixel == 32;
}

bool OxmFile_Still::LoadImage() {
    // Callers size their buffers from the size they were told. A file that
    // reads differently now (changed since, or taken by the other decoder)
    // must not be delivered at another size.
    const bool sizeReported = headerLoaded;
    const uint32_t reportedWidth = imageWidth;
    const uint32_t reportedHeight = imageHeight;
    headerLoaded = true;
    imageLoaded = true;
    pixelFormat = StillPixelFormat::None;
    picture.reset();
    alphaPlane.reset();
    bool loaded = false;
    if (!LoadJpegImage(&loaded)) loaded = LoadKitImage();
    if (sizeReported && (imageWidth != reportedWidth || imageHeight != reportedHeight)) {
        pixelFormat = StillPixelFormat::None;
        picture.reset();
        alphaPlane.reset();
        return false;
    }
    return loaded;
}

// True when the file was taken as a JPEG, with the load's result in `loaded`;
// false to hand the file on to the kit.
bool OxmFile_Still::LoadJpegImage(bool* loaded) {
    JpegRecord jpeg(imagePath.get());
    if (!jpeg.read(oxm::jpeg::ReadMode::Parameters)) return false;
    oxm::jpeg::CoreProperties& record = jpeg.get();
    *loaded = false;
    if (!evenWidth(record.imageWidth)) return true;
    const uint32_t channels = record.imageChannels;
    uint32_t bytes = 0;
    if ((channels != 1 && channels != 3) || !poolSize(record.imageWidth, record.imageHeight, channels, &bytes)) {
        return true;
    }
    PoolBuffer samples = PoolBuffer::take(bytes);
    if (samples.empty()) return true;
    record.outputBuffer = samples.get();
    record.outputBufferBytes = bytes;
    record.outputWidth = record.imageWidth;
    record.outputHeight = record.imageHeight;
    record.outputPadding = 0;
    record.outputChannels = channels;
    record.imageColourSpace = oxm::jpeg::kColourAsStored;
    record.outputColourSpace = oxm::jpeg::kColourAsStored;
    if (!jpeg.read(oxm::jpeg::ReadMode::WholeImage)) return false;
    imageWidth = record.imageWidth;
    imageHeight = record.imageHeight;
    hasAlpha = false;
    pixelFormat = channels == 1 ? StillPixelFormat::JpegGrey : StillPixelFormat::JpegYCbCr;
    picture = std::move(samples);
    *loaded = true;
    return true;
}

bool OxmFile_Still::LoadKitImage() {
    KitImage kit(imagePath.get());
    openKitImage(imagePath.get(), &kit);
    const uint32_t width = static_cast<uint32_t>(kit.image.width);
    const uint32_t height = static_cast<uint32_t>(kit.image.height);
    const int32_t bits = kit.image.bitsPerPixel;
    imageWidth = width;
    imageHeight = height;
    hasAlpha = false;
    if (!evenWidth(width)) return false;
    // A depth the kit cannot hand over is no picture, but no failure either.
    if (!oxm::kit::isKitDepth(bits)) {
        oxm::noteCause("%d bits a pixel is no depth the imaging kit hands over", bits);
        return true;
    }

    if (bits < 24) {
        oxm::kit::Rgb palette[oxm::kit::kPaletteEntries];
        if (oxm::kit::readPalette(kit.file.get(), kit.format, &kit.image, palette) != oxm::kit::kOk) return false;
        oxm::convertPaletteToUyvy(palette, yuvPalette);
    }
    uint32_t dataBytes = 0;
    if (!poolSize(oxm::kit::lineBytes(width, static_cast<uint32_t>(bits)), height, 1, &dataBytes)) return false;
    PoolBuffer data = PoolBuffer::take(dataBytes);
    if (data.empty() ||
        oxm::kit::readData(kit.file.get(), kit.format, &kit.image, data.get(), dataBytes) != oxm::kit::kOk) {
        return false;
    }

    if (bits < 24) {
        pixelFormat = bits == 1 ? StillPixelFormat::Indexed1 : bits == 4 ? StillPixelFormat::Indexed4
                                                                         : StillPixelFormat::Indexed8;
        paletteReads.prepare(yuvPalette, static_cast<uint32_t>(bits), uint64_t(width / 2) * height);
        picture = std::move(data);
        return true;
    }
    if (bits == 32) hasAlpha = true;
    // Both sides are within kMaxStillSide, so these products fit.
    PoolBuffer converted = PoolBuffer::take(width * height * 2);
    PoolBuffer key = bits == 32 ? PoolBuffer::take(width * height) : PoolBuffer();
    if (converted.empty() || (bits == 32 && key.empty())) return true;  // no picture; the pool is spent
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
