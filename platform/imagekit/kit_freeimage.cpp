// The kit's header, palette and data reads. XBM, TIFF, PCX, Targa and ILBM go
// to the kit's own readers; BMP, GIF and netpbm go to FreeImage.
//
// FreeImage is kept at arm's length: it is only ever asked to read the one
// format that the file name's extension chose (never to sniff a format of its
// own), it reads from a copy of the whole file taken through the caller's
// handle, its messages are swallowed, and everything it hands back (type,
// depth, size, line pitch, palette size) is checked before use.
#include <FreeImage.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "clip/clip_format.h"
#include "imagekit/kit_formats.h"
#include "imagekit/kit_picture.h"
#include "imagekit/kit_pcx.h"
#include "imagekit/kit_targa.h"
#include "imagekit/kit_ilbm.h"
#include "imagekit/kit_seam_file.h"
#include "imagekit/kit_structure_checks.h"
#include "imagekit/kit_tiff.h"
#include "imagekit/kit_xbm.h"
#include "still/image_kit.h"
#include "still/still_limits.h"

#if FREEIMAGE_COLORORDER != FREEIMAGE_COLORORDER_BGR
#error "the kit hands over 24- and 32-bit pixels as B, G, R[, A]; this FreeImage orders them otherwise"
#endif

namespace oxm {
namespace kit {

// Which reader took the file.
enum class Reader { FreeImage, Xbm, Tiff, Own };

struct DecodeState {
    Reader reader = Reader::FreeImage;
    FIBITMAP* bitmap = nullptr;
    FREE_IMAGE_FORMAT readAs = FIF_UNKNOWN;
    XbmImage xbm;
    TiffImage tiff;
    KitPicture own;
};

void DecodeStateRelease::operator()(DecodeState* state) const {
    if (state == nullptr) return;
    if (state->bitmap != nullptr) FreeImage_Unload(state->bitmap);
    delete state;
}

namespace {

constexpr int32_t kFailed = 1;

// What FreeImage reads each of the kit's formats as; FIF_UNKNOWN where it
// reads none (the kit's own readers aside), so the header read fails.
constexpr FREE_IMAGE_FORMAT kReader[static_cast<int32_t>(KitFormat::Count)] = {
    FIF_BMP, FIF_GIF, FIF_UNKNOWN, FIF_UNKNOWN, FIF_UNKNOWN, FIF_UNKNOWN, FIF_UNKNOWN,
    FIF_PGM, FIF_PPM, FIF_UNKNOWN, FIF_UNKNOWN, FIF_UNKNOWN, FIF_UNKNOWN, FIF_UNKNOWN,
};

// The formats read by a reader of the kit's own that fills a KitPicture.
using OwnReader = bool (*)(OxmHandle file, bool withPixels, KitPicture* picture);
OwnReader ownReaderFor(int32_t format) {
    if (format == static_cast<int32_t>(KitFormat::Pcx)) return readPcx;
    if (format == static_cast<int32_t>(KitFormat::Ilbm)) return readIlbm;
    if (format == static_cast<int32_t>(KitFormat::Targa)) return readTarga;
    return nullptr;
}

// The reader of the kit's own that takes `format`, or FreeImage.
Reader readerFor(int32_t format) {
    if (format == static_cast<int32_t>(KitFormat::XBitmap)) return Reader::Xbm;
    if (format == static_cast<int32_t>(KitFormat::Tiff)) return Reader::Tiff;
    if (ownReaderFor(format) != nullptr) return Reader::Own;
    return Reader::FreeImage;
}

// The state of `image` when its header was read by `reader`, else null.
DecodeState* stateReadBy(ImageDescriptor* image, Reader reader) {
    if (image == nullptr || !image->state || image->state->reader != reader) return nullptr;
    return image->state.get();
}

void swallowMessage(FREE_IMAGE_FORMAT, const char*) {}

// FreeImage's message hook is process-wide: it is set once, and reads are
// taken one at a time.
class QuietFreeImage {
public:
    QuietFreeImage() : hold(lock()) {
        static const bool muted = [] {
            FreeImage_SetOutputMessage(swallowMessage);
            return true;
        }();
        (void)muted;
    }
    QuietFreeImage(const QuietFreeImage&) = delete;
    QuietFreeImage& operator=(const QuietFreeImage&) = delete;

private:
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> hold;
};

// FreeImage's view of a file: all of it, read through the seam beforehand.
// Some FreeImage readers go round for ever once a read or seek fails, and
// none is told when one did; over memory none can fail.
struct HeldFile {
    const uint8_t* data;
    uint64_t size;
    uint64_t position;
    bool cameShort;    // a read met the end of the file
    bool wentPastEnd;  // a seek aimed beyond it
};

// Files FreeImage reads may be this large: the largest picture at 64 bits a
// pixel, with room for headers and palettes.
constexpr uint64_t kLargestHeldFile = uint64_t(kMaxStillSide) * kMaxStillSide * 8 + (1u << 20);

unsigned readProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* held = static_cast<HeldFile*>(handle);
    uint64_t wanted = 0;
    if (size == 0 || !checkedMultiply(size, count, &wanted)) return 0;
    const uint64_t left = held->position < held->size ? held->size - held->position : 0;
    const uint64_t moved = wanted < left ? wanted : left;
    if (moved > 0) std::memcpy(buffer, held->data + held->position, static_cast<size_t>(moved));
    if (moved < wanted) held->cameShort = true;
    held->position += moved;
    return static_cast<unsigned>(moved / size);
}

unsigned writeProc(void*, unsigned, unsigned, fi_handle) { return 0; }

// A seek beyond the end stops at the end: a reader that measures what is
// left of the file from where it stands would otherwise find less than
// nothing there. It still succeeds, as it would on a file, since some
// readers skip blocks by seeking and take a failure for no move at all.
int seekProc(fi_handle handle, long offset, int origin) {
    auto* held = static_cast<HeldFile*>(handle);
    uint64_t target = 0;
    if (!seekTarget(held->position, held->size, offset, origin, &target)) return -1;
    if (target > held->size) {
        held->wentPastEnd = true;
        target = held->size;
    }
    held->position = target;
    return 0;
}

long tellProc(fi_handle handle) { return static_cast<long>(static_cast<HeldFile*>(handle)->position); }

FIBITMAP* loadFrom(OxmHandle file, FREE_IMAGE_FORMAT readAs, int flags) {
    std::string bytes;
    if (!readWholeFile(file, kLargestHeldFile, &bytes)) return nullptr;
    HeldFile held{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, false, false};
    FreeImageIO io;
    io.read_proc = readProc;
    io.write_proc = writeProc;
    io.seek_proc = seekProc;
    io.tell_proc = tellProc;
    QuietFreeImage quiet;
    FIBITMAP* bitmap = FreeImage_LoadFromHandle(readAs, &io, &held, flags);
    // FreeImage's readers do not all check what their reads return: a file
    // cut short would come back with lines of whatever was in memory.
    if (bitmap != nullptr && (held.wentPastEnd || held.cameShort)) {
        FreeImage_Unload(bitmap);
        return nullptr;
    }
    return bitmap;
}

// The size and depth FreeImage claims, checked against what the kit can hand
// over: a sane picture of whole lines.
bool describe(FIBITMAP* bitmap, ImageDescriptor* image) {
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const unsigned bits = FreeImage_GetBPP(bitmap);
    if (!stillSizeIsSane(width, height) || bits == 0 || bits > 128) return false;
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->bitsPerPixel = static_cast<int32_t>(bits);
    return true;
}

// The state of `image` with its pixels in, loading them now if the header
// read had left them out; the same picture or nothing.
FIBITMAP* withPixels(OxmHandle file, int32_t format, ImageDescriptor* image) {
    DecodeState* state = stateReadBy(image, Reader::FreeImage);
    if (state == nullptr || state->bitmap == nullptr || format < 0 ||
        format >= static_cast<int32_t>(KitFormat::Count) || state->readAs != kReader[format]) {
        return nullptr;
    }
    if (FreeImage_HasPixels(state->bitmap)) return state->bitmap;
    FIBITMAP* full = loadFrom(file, state->readAs, 0);
    if (full == nullptr) return nullptr;
    if (!FreeImage_HasPixels(full) || FreeImage_GetWidth(full) != static_cast<unsigned>(image->width) ||
        FreeImage_GetHeight(full) != static_cast<unsigned>(image->height) ||
        FreeImage_GetBPP(full) != static_cast<unsigned>(image->bitsPerPixel) ||
        FreeImage_GetImageType(full) != FreeImage_GetImageType(state->bitmap)) {
        FreeImage_Unload(full);
        return nullptr;
    }
    FreeImage_Unload(state->bitmap);
    state->bitmap = full;
    return full;
}

bool freeImageHeader(OxmHandle file, int32_t format, ImageDescriptor* image) {
    if (format < 0 || format >= static_cast<int32_t>(KitFormat::Count) || kReader[format] == FIF_UNKNOWN) {
        return false;
    }
    const FREE_IMAGE_FORMAT readAs = kReader[format];
    if ((readAs == FIF_PGM || readAs == FIF_PPM) && !pnmIsWhole(file)) {
        return false;
    }
    FIBITMAP* bitmap = loadFrom(file, kReader[format], FIF_LOAD_NOPIXELS);
    if (bitmap == nullptr) return false;
    image->state->bitmap = bitmap;
    image->state->readAs = kReader[format];
    return describe(bitmap, image);
}

bool xbmHeader(OxmHandle file, ImageDescriptor* image) {
    XbmImage& xbm = image->state->xbm;
    if (!readXbm(file, false, &xbm)) return false;
    image->width = static_cast<int32_t>(xbm.width);
    image->height = static_cast<int32_t>(xbm.height);
    image->bitsPerPixel = 1;
    return true;
}

bool ownHeader(OxmHandle file, int32_t format, ImageDescriptor* image) {
    KitPicture& own = image->state->own;
    if (!ownReaderFor(format)(file, false, &own)) return false;
    image->width = static_cast<int32_t>(own.width);
    image->height = static_cast<int32_t>(own.height);
    image->bitsPerPixel = static_cast<int32_t>(own.bitsPerPixel);
    return true;
}

// The whole picture, read again with its pixels; the same size and depth as
// the header found, or nothing.
bool ownPixels(OxmHandle file, int32_t format, ImageDescriptor* image) {
    KitPicture& own = image->state->own;
    if (!own.data.empty()) return true;
    KitPicture full;
    if (!ownReaderFor(format)(file, true, &full) || full.width != own.width || full.height != own.height ||
        full.bitsPerPixel != own.bitsPerPixel) {
        return false;
    }
    own = std::move(full);
    return true;
}

bool tiffHeader(OxmHandle file, ImageDescriptor* image) {
    TiffImage& tiff = image->state->tiff;
    if (!readTiffHeader(file, &tiff)) return false;
    image->width = static_cast<int32_t>(tiff.width);
    image->height = static_cast<int32_t>(tiff.height);
    image->bitsPerPixel = tiffBitsPerPixel(tiff);
    return true;
}

bool freeImagePalette(OxmHandle file, int32_t format, ImageDescriptor* image, Rgb palette[kPaletteEntries]) {
    FIBITMAP* bitmap = withPixels(file, format, image);
    if (bitmap == nullptr || FreeImage_GetImageType(bitmap) != FIT_BITMAP) return false;
    const unsigned bits = FreeImage_GetBPP(bitmap);
    const unsigned used = FreeImage_GetColorsUsed(bitmap);
    const RGBQUAD* entries = FreeImage_GetPalette(bitmap);
    if (bits > 8 || entries == nullptr || used == 0 || used > (1u << bits)) return false;
    std::memset(palette, 0, sizeof(Rgb) * kPaletteEntries);
    for (unsigned k = 0; k < used; ++k) {
        palette[k].red = entries[k].rgbRed;
        palette[k].green = entries[k].rgbGreen;
        palette[k].blue = entries[k].rgbBlue;
    }
    return true;
}

bool freeImageData(OxmHandle file, int32_t format, ImageDescriptor* image, uint8_t* data, uint64_t bytes) {
    FIBITMAP* bitmap = withPixels(file, format, image);
    if (bitmap == nullptr || FreeImage_GetImageType(bitmap) != FIT_BITMAP) return false;
    const unsigned bits = FreeImage_GetBPP(bitmap);
    if (!isKitDepth(bits)) return false;
    const uint64_t line = lineBytes(static_cast<uint64_t>(image->width), bits);
    uint64_t total = 0;
    if (!checkedMultiply(line, static_cast<uint64_t>(image->height), &total) || total > bytes ||
        FreeImage_GetPitch(bitmap) < line) {
        return false;
    }
    // FreeImage keeps its lines bottom first, as the kit hands them over.
    for (int32_t y = 0; y < image->height; ++y) {
        const BYTE* source = FreeImage_GetScanLine(bitmap, y);
        if (source == nullptr) return false;
        std::memcpy(data + static_cast<uint64_t>(y) * line, source, static_cast<size_t>(line));
    }
    return true;
}

bool xbmData(OxmHandle file, ImageDescriptor* image, uint8_t* data, uint64_t bytes) {
    XbmImage& xbm = image->state->xbm;
    if (!readXbm(file, true, &xbm) || xbm.width != static_cast<uint32_t>(image->width) ||
        xbm.height != static_cast<uint32_t>(image->height) || xbm.data.size() > bytes) {
        return false;
    }
    std::memcpy(data, xbm.data.data(), xbm.data.size());
    return true;
}

bool ownData(OxmHandle file, int32_t format, ImageDescriptor* image, uint8_t* data, uint64_t bytes) {
    if (!ownPixels(file, format, image)) return false;
    const std::vector<uint8_t>& pixels = image->state->own.data;
    if (pixels.size() > bytes) return false;
    std::memcpy(data, pixels.data(), pixels.size());
    return true;
}

bool tiffData(ImageDescriptor* image, uint8_t* data, uint64_t bytes) {
    const TiffImage& tiff = image->state->tiff;
    if (tiff.width != static_cast<uint32_t>(image->width) || tiff.height != static_cast<uint32_t>(image->height) ||
        tiffBitsPerPixel(tiff) != image->bitsPerPixel) {
        return false;
    }
    return readTiffData(&image->state->tiff, data, bytes);
}

}  // namespace

int32_t readHeader(const char*, OxmHandle file, int32_t format, ImageDescriptor* image, const char*) {
    if (image == nullptr || file == OXM_NO_HANDLE) return kFailed;
    image->state.reset(new (std::nothrow) DecodeState);
    if (!image->state) return kFailed;
    const Reader reader = readerFor(format);
    image->state->reader = reader;
    const bool read = reader == Reader::Xbm    ? xbmHeader(file, image)
                      : reader == Reader::Tiff ? tiffHeader(file, image)
                      : reader == Reader::Own  ? ownHeader(file, format, image)
                                               : freeImageHeader(file, format, image);
    if (!read) {
        image->state.reset();
        return kFailed;
    }
    return kOk;
}

int32_t readPalette(OxmHandle file, int32_t format, ImageDescriptor* image, Rgb palette[kPaletteEntries]) {
    const Reader reader = readerFor(format);
    if (palette == nullptr || stateReadBy(image, reader) == nullptr) return kFailed;
    switch (reader) {
        case Reader::Xbm:
            std::memset(palette, 0, sizeof(Rgb) * kPaletteEntries);
            palette[0] = {255, 255, 255};  // background; 1 is the black foreground
            return kOk;
        case Reader::Tiff: return kFailed;  // its pictures come as colours, never indices
        case Reader::Own:
            if (image->bitsPerPixel >= 24 || !ownPixels(file, format, image)) return kFailed;
            std::memcpy(palette, image->state->own.palette, sizeof(Rgb) * kPaletteEntries);
            return kOk;
        case Reader::FreeImage: break;
    }
    return freeImagePalette(file, format, image, palette) ? kOk : kFailed;
}

int32_t readData(OxmHandle file, int32_t format, ImageDescriptor* image, uint8_t* data, uint64_t bytes) {
    const Reader reader = readerFor(format);
    if (data == nullptr || stateReadBy(image, reader) == nullptr) return kFailed;
    const bool read = reader == Reader::Xbm    ? xbmData(file, image, data, bytes)
                      : reader == Reader::Tiff ? tiffData(image, data, bytes)
                      : reader == Reader::Own  ? ownData(file, format, image, data, bytes)
                                               : freeImageData(file, format, image, data, bytes);
    return read ? kOk : kFailed;
}

}  // namespace kit
}  // namespace oxm
