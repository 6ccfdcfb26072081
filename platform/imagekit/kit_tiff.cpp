#include "imagekit/kit_tiff.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "imagekit/kit_report.h"
#include "imagekit/kit_bytes.h"
#include "image_kit.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {
namespace {

// A line of CCITT Group 4 coding can take a single bit, so no file holds
// more pixels than this for each of its bytes; a picture that claims more is
// refused before its pixels are allocated.
constexpr uint64_t kMostPixelsPerByte = 16384 * 8;

// libtiff's view of the held bytes, and what its handlers and reads met
// during the current kit call (libtiff itself only sees a short read).
struct TiffSource {
    KitBytes* file = nullptr;
    uint64_t position = 0;
    Failure noted;
};

struct TiffNotes final : ReaderNotes {
    TiffSource source;  // libtiff's client data: outlives the handle below
    TIFF* tiff = nullptr;
    bool alpha = false;
    ~TiffNotes() override {
        if (tiff != nullptr) TIFFClose(tiff);
    }
};

TiffSource* sourceOf(void* handle) { return static_cast<TiffSource*>(handle); }

int noteError(TIFF*, void* handle, const char* module, const char* format, va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    note(&sourceOf(handle)->noted,
         damaged("TIFF: %s%s%s", module != nullptr ? module : "", module != nullptr ? ": " : "", text));
    return 1;
}

// Handled, so that libtiff's process-wide handlers never hear of it.
int swallowWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffSource* source = sourceOf(handle);
    if (size < 0) return -1;
    uint64_t count = 0;
    const Failure copied = source->file->copy(source->position, buffer, static_cast<uint64_t>(size), &count);
    if (!copied.ok()) note(&source->noted, copied);
    source->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t handle, toff_t offset, int origin) {
    TiffSource* source = sourceOf(handle);
    uint64_t target = 0;
    // libtiff's offsets are unsigned; one past INT64_MAX can name no place.
    if (!seekTarget(source->position, source->file->size(), static_cast<int64_t>(offset), origin, &target)) {
        return static_cast<toff_t>(-1);
    }
    source->position = target;
    return target;
}

// The caller opened the file and closes it.
int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return sourceOf(handle)->file->size(); }

// The header read gives libtiff no mapping, so that the held bytes grow only
// as far as it reads; the pixel read maps all of them, which libtiff's tile
// reads need (they take the tile sizes some writers store for the whole
// tile, beyond the bytes the picture's edge leaves).
int noMapProc(thandle_t, void**, toff_t*) { return 0; }
int mapProc(thandle_t handle, void** base, toff_t* size) {
    TiffSource* source = sourceOf(handle);
    const uint8_t* bytes = nullptr;
    const Failure held = source->file->whole(UINT64_MAX, &bytes);
    if (!held.ok()) {
        note(&source->noted, held);
        return 0;
    }
    *base = const_cast<uint8_t*>(bytes);
    *size = source->file->size();
    return 1;
}
void unmapProc(thandle_t, void*, toff_t) {}

struct OptionsRelease {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TIFF* openQuietly(TiffSource* source, bool mapped) {
    std::unique_ptr<TIFFOpenOptions, OptionsRelease> options(TIFFOpenOptionsAlloc());
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), noteError, source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), swallowWarning, nullptr);
    return TIFFClientOpenExt("still", mapped ? "r" : "rm", source, readProc, writeProc, seekProc, closeProc,
                             sizeProc, mapped ? mapProc : noMapProc, unmapProc, options.get());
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

// Opens libtiff over the held bytes and reads what the picture is; a
// refusal for what it cannot turn into one.
Failure openPicture(TiffNotes* notes, bool mapped, KitPicture* picture) {
    if (notes->tiff != nullptr) TIFFClose(notes->tiff);
    notes->source.position = 0;
    notes->tiff = openQuietly(&notes->source, mapped);
    if (notes->tiff == nullptr) return unexplained();
    uint32_t width = 0, height = 0;
    AlphaKind alpha;
    if (TIFFGetField(notes->tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(notes->tiff, TIFFTAG_IMAGELENGTH, &height) != 1) {
        return damaged("TIFF: the picture has no size");
    }
    if (!stillSizeIsSane(width, height)) {
        return unsupported("TIFF: %u x %u is no picture of at most %u on a side", width, height, kMaxStillSide);
    }
    const KitBytes& file = *notes->source.file;
    if (file.size() * kMostPixelsPerByte < uint64_t(width) * height) {
        return damaged("TIFF: %llu bytes cannot hold %u x %u pixels", static_cast<unsigned long long>(file.size()),
                       width, height);
    }
    if (!alphaOf(notes->tiff, &alpha) || (alpha.unassociated && !keepStoredColours(notes->tiff))) {
        return unsupported("TIFF: libtiff cannot turn this layout into a picture");
    }
    picture->width = width;
    picture->height = height;
    picture->bitsPerPixel = alpha.present ? 32 : 24;
    notes->alpha = alpha.present;
    return Failure{};
}

// The pixels of the picture the header read found, into `data`.
Failure readPixels(TiffNotes* n, const KitPicture& picture, uint8_t* data) {
    KitPicture again;
    const Failure opened = openPicture(n, true, &again);
    if (!opened.ok()) return opened;
    if (again.width != picture.width || again.height != picture.height ||
        again.bitsPerPixel != picture.bitsPerPixel) {
        return unexplained();
    }
    const uint64_t pixels = uint64_t(picture.width) * picture.height;
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[static_cast<size_t>(pixels)]);
    if (!raster) return makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "TIFF: no memory for the picture");
    if (TIFFReadRGBAImageOriented(n->tiff, picture.width, picture.height, raster.get(), ORIENTATION_BOTLEFT,
                                  1 /* stop at the first error */) != 1) {
        return unexplained();
    }
    const uint64_t line = lineBytes(picture.width, picture.bitsPerPixel);
    const uint64_t used = uint64_t(picture.width) * (n->alpha ? 4 : 3);
    for (uint32_t y = 0; y < picture.height; ++y) {
        uint8_t* out = data + uint64_t(y) * line;
        deliverLine(raster.get() + uint64_t(y) * picture.width, picture.width, n->alpha, out);
        std::memset(out + used, 0, static_cast<size_t>(line - used));
    }
    return Failure{};
}

}  // namespace

// What libtiff's handlers and the reads noted during a call goes before the
// reader's own refusal, by the rule of reported().
Failure readTiffHeader(KitBytes& file, KitPicture* picture) {
    auto notes = std::unique_ptr<TiffNotes>(new TiffNotes);
    notes->source.file = &file;
    const Failure opened = openPicture(notes.get(), false, picture);
    if (!opened.ok()) return reported(notes->source.noted, opened);
    picture->notes = std::move(notes);
    return opened;
}

Failure readTiffPixels(KitBytes&, KitPicture* picture, uint8_t* data, uint64_t) {
    auto* n = dynamic_cast<TiffNotes*>(picture->notes.get());
    if (n == nullptr) return unexplained();
    n->source.noted = Failure{};
    const Failure read = readPixels(n, *picture, data);
    return read.ok() ? read : reported(n->source.noted, read);
}

}  // namespace kit
}  // namespace oxm
