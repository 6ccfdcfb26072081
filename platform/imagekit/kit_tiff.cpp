#include "imagekit/kit_tiff.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "clip/clip_format.h"
#include "file_io.h"
#include "imagekit/kit_seam_file.h"
#include "still/image_kit.h"
#include "still/still_limits.h"

namespace oxm {
namespace kit {

struct TiffFile {
    SeamFile seam;  // libtiff's client data: outlives the handle below
    TIFF* tiff = nullptr;

    TiffFile() = default;
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
    ~TiffFile() {
        if (tiff != nullptr) TIFFClose(tiff);
    }
};

void TiffFileRelease::operator()(TiffFile* file) const { delete file; }

namespace {

// Handled, so that libtiff's process-wide handlers never hear of it.
int swallowMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

SeamFile* seamOf(thandle_t handle) { return static_cast<SeamFile*>(handle); }

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    if (size < 0) return -1;
    return static_cast<tmsize_t>(readSeam(seamOf(handle), buffer, static_cast<uint64_t>(size)));
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t handle, toff_t offset, int origin) {
    SeamFile* seam = seamOf(handle);
    // libtiff's offsets are unsigned; one past INT64_MAX can name no place
    // in a file and fails in seekSeam like a negative one.
    if (!seekSeam(seam, static_cast<int64_t>(offset), origin)) return static_cast<toff_t>(-1);
    return seam->position;
}

// The caller opened the file and closes it.
int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) {
    uint64_t size = 0;
    return platform::fileSize(seamOf(handle)->file, &size) ? size : 0;
}

// Never mapped: every byte goes through the seam.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

struct OptionsRelease {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TIFF* openQuietly(TiffFile* open) {
    std::unique_ptr<TIFFOpenOptions, OptionsRelease> options(TIFFOpenOptionsAlloc());
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), swallowMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), swallowMessage, nullptr);
    // "m": no memory mapping, the file is read through the procs alone.
    return TIFFClientOpenExt("still", "rm", &open->seam, readProc, writeProc, seekProc, closeProc, sizeProc,
                             mapProc, unmapProc, options.get());
}

// Whether libtiff's whole-image reader will fill the alpha byte of its
// raster from the file (it decides, among other things, whether a fourth
// unnamed sample is one), and whether it would multiply the colours by it
// on the way.
struct AlphaKind {
    bool present = false;
    bool unassociated = false;
};

bool alphaOf(TIFF* tiff, AlphaKind* kind) {
    TIFFRGBAImage reader;
    std::memset(&reader, 0, sizeof reader);
    char why[1024];
    if (TIFFRGBAImageBegin(&reader, tiff, 1, why) != 1) return false;
    kind->present = reader.alpha != 0;
    kind->unassociated = reader.alpha == EXTRASAMPLE_UNASSALPHA;
    TIFFRGBAImageEnd(&reader);
    return true;
}

// The kit hands samples over as stored. libtiff's whole-image reader
// multiplies unassociated alpha into the colours, but passes associated
// alpha through untouched: telling it the alpha is associated keeps the
// stored colours.
bool keepStoredColours(TIFF* tiff) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) != 1 || count == 0 || kinds == nullptr) {
        return false;
    }
    std::vector<uint16_t> associated(kinds, kinds + count);
    associated[0] = EXTRASAMPLE_ASSOCALPHA;
    return TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, count, associated.data()) == 1;
}

// One raster line, libtiff's packed A, B, G, R words, as kit pixels.
void deliverLine(const uint32_t* raster, uint32_t width, bool alpha, uint8_t* line) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t abgr = raster[x];
        *line++ = static_cast<uint8_t>(TIFFGetB(abgr));
        *line++ = static_cast<uint8_t>(TIFFGetG(abgr));
        *line++ = static_cast<uint8_t>(TIFFGetR(abgr));
        if (alpha) *line++ = static_cast<uint8_t>(TIFFGetA(abgr));
    }
}

}  // namespace

bool readTiffHeader(OxmHandle file, TiffImage* image) {
    image->open.reset();
    std::unique_ptr<TiffFile, TiffFileRelease> open(new (std::nothrow) TiffFile);
    if (!open || !rewindSeam(&open->seam, file)) return false;
    open->tiff = openQuietly(open.get());
    if (open->tiff == nullptr) return false;
    uint32_t width = 0, height = 0;
    AlphaKind alpha;
    if (TIFFGetField(open->tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(open->tiff, TIFFTAG_IMAGELENGTH, &height) != 1 || !stillSizeIsSane(width, height) ||
        !alphaOf(open->tiff, &alpha) || (alpha.unassociated && !keepStoredColours(open->tiff))) {
        return false;
    }
    image->width = width;
    image->height = height;
    image->alpha = alpha.present;
    image->open = std::move(open);
    return true;
}

bool readTiffData(TiffImage* image, uint8_t* data, uint64_t bytes) {
    if (image == nullptr || !image->open || data == nullptr || !stillSizeIsSane(image->width, image->height)) {
        return false;
    }
    const uint64_t line = lineBytes(image->width, static_cast<uint64_t>(tiffBitsPerPixel(*image)));
    uint64_t total = 0, pixels = 0, rasterBytes = 0;
    if (!checkedMultiply(line, image->height, &total) || total > bytes ||
        !checkedMultiply(image->width, image->height, &pixels) ||
        !checkedMultiply(pixels, sizeof(uint32_t), &rasterBytes) || rasterBytes > SIZE_MAX) {
        return false;
    }
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[static_cast<size_t>(pixels)]);
    TiffFile& open = *image->open;
    if (!raster ||
        TIFFReadRGBAImageOriented(open.tiff, image->width, image->height, raster.get(), ORIENTATION_BOTLEFT,
                                  1 /* stop at the first error */) != 1) {
        return false;
    }
    const uint64_t used = static_cast<uint64_t>(image->width) * (image->alpha ? 4 : 3);
    for (uint32_t y = 0; y < image->height; ++y) {
        uint8_t* out = data + static_cast<uint64_t>(y) * line;
        deliverLine(raster.get() + static_cast<uint64_t>(y) * image->width, image->width, image->alpha, out);
        std::memset(out + used, 0, static_cast<size_t>(line - used));
    }
    return true;
}

}  // namespace kit
}  // namespace oxm
