// The kit's header, palette and data reads over FreeImage.
//
// FreeImage is kept at arm's length: it is only ever asked to read the one
// format that the file name's extension chose (never to sniff a format of its
// own), it reads through the file the caller opened, its messages and those
// of the libtiff it loads are swallowed, and everything it hands back (type,
// depth, size, line pitch, palette size) is checked before use.
#include <FreeImage.h>

#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <new>

#include "clip/clip_format.h"
#include "file_io.h"
#include "imagekit/kit_formats.h"
#include "imagekit/kit_structure_checks.h"
#include "imagekit/kit_xbm.h"
#include "still/image_kit.h"
#include "still/still_limits.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#if FREEIMAGE_COLORORDER != FREEIMAGE_COLORORDER_BGR
#error "the kit hands over 24- and 32-bit pixels as B, G, R[, A]; this FreeImage orders them otherwise"
#endif

namespace oxm {
namespace kit {

struct DecodeState {
    FIBITMAP* bitmap = nullptr;
    FREE_IMAGE_FORMAT readAs = FIF_UNKNOWN;
    bool ownXbm = false;  // read by the kit's own XBM reader, not FreeImage
    XbmImage xbm;
};

void DecodeStateRelease::operator()(DecodeState* state) const {
    if (state == nullptr) return;
    if (state->bitmap != nullptr) FreeImage_Unload(state->bitmap);
    delete state;
}

namespace {

constexpr int32_t kFailed = 1;

// What FreeImage reads each of the kit's formats as; FIF_UNKNOWN where it
// reads none, so the header read fails.
constexpr FREE_IMAGE_FORMAT kReader[static_cast<int32_t>(KitFormat::Count)] = {
    FIF_BMP, FIF_GIF, FIF_PCX, FIF_TIFF, FIF_TARGA, FIF_IFF, FIF_UNKNOWN,
    FIF_PGM, FIF_PPM, FIF_UNKNOWN, FIF_UNKNOWN, FIF_UNKNOWN, FIF_UNKNOWN, FIF_UNKNOWN,
};

bool isXbm(int32_t format) { return format == static_cast<int32_t>(KitFormat::XBitmap); }

void swallowMessage(FREE_IMAGE_FORMAT, const char*) {}

// FreeImage reads TIFF through the system's libtiff, whose diagnostics go to
// standard error unless a handler says otherwise. They are muted only while
// the kit itself reads, and put back as they were afterwards.
using TiffHandler = void (*)(const char*, const char*, va_list);
using TiffSetHandler = TiffHandler (*)(TiffHandler);

struct TiffSetters {
    TiffSetHandler setError = nullptr;
    TiffSetHandler setWarning = nullptr;
};

TiffSetters findTiffSetters() {
    TiffSetters setters;
#ifndef _WIN32
    setters.setError = reinterpret_cast<TiffSetHandler>(dlsym(RTLD_DEFAULT, "TIFFSetErrorHandler"));
    setters.setWarning = reinterpret_cast<TiffSetHandler>(dlsym(RTLD_DEFAULT, "TIFFSetWarningHandler"));
#endif
    return setters;
}

void muteTiff(const char*, const char*, va_list) {}

class QuietFreeImage {
public:
    QuietFreeImage() : hold(lock()) {
        static const TiffSetters setters = [] {
            FreeImage_SetOutputMessage(swallowMessage);
            return findTiffSetters();
        }();
        active = setters;
        if (active.setError != nullptr) oldError = active.setError(muteTiff);
        if (active.setWarning != nullptr) oldWarning = active.setWarning(muteTiff);
    }
    ~QuietFreeImage() {
        if (active.setError != nullptr) active.setError(oldError);
        if (active.setWarning != nullptr) active.setWarning(oldWarning);
    }
    QuietFreeImage(const QuietFreeImage&) = delete;
    QuietFreeImage& operator=(const QuietFreeImage&) = delete;

private:
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> hold;
    TiffSetters active;
    TiffHandler oldError = nullptr;
    TiffHandler oldWarning = nullptr;
};

// FreeImage's view of a file opened at the system seam.
struct SeamFile {
    OxmHandle file;
    uint64_t position;
    bool cameShort;  // a read met the end of the file or an error
};

unsigned readProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* seam = static_cast<SeamFile*>(handle);
    uint64_t wanted = 0;
    if (size == 0 || !checkedMultiply(size, count, &wanted) || wanted > 0x7FFFFFFFu) return 0;
    uint32_t done = 0;
    if (!platform::readFile(seam->file, buffer, static_cast<uint32_t>(wanted), &done)) done = 0;
    if (done < wanted) seam->cameShort = true;
    seam->position += done;
    return done / size;
}

unsigned writeProc(void*, unsigned, unsigned, fi_handle) { return 0; }

int seekProc(fi_handle handle, long offset, int origin) {
    auto* seam = static_cast<SeamFile*>(handle);
    int64_t base = 0;
    if (origin == SEEK_CUR) {
        base = static_cast<int64_t>(seam->position);
    } else if (origin == SEEK_END) {
        uint64_t size = 0;
        if (!platform::fileSize(seam->file, &size)) return -1;
        base = static_cast<int64_t>(size);
    } else if (origin != SEEK_SET) {
        return -1;
    }
    const int64_t target = base + offset;
    if (target < 0 || !platform::seekFile(seam->file, static_cast<uint64_t>(target))) return -1;
    seam->position = static_cast<uint64_t>(target);
    return 0;
}

long tellProc(fi_handle handle) { return static_cast<long>(static_cast<SeamFile*>(handle)->position); }

FIBITMAP* loadFrom(OxmHandle file, FREE_IMAGE_FORMAT readAs, int flags) {
    SeamFile seam{file, 0, false};
    if (!platform::seekFile(file, 0)) return nullptr;
    FreeImageIO io;
    io.read_proc = readProc;
    io.write_proc = writeProc;
    io.seek_proc = seekProc;
    io.tell_proc = tellProc;
    QuietFreeImage quiet;
    FIBITMAP* bitmap = FreeImage_LoadFromHandle(readAs, &io, &seam, flags);
    // FreeImage's readers do not all check what their reads return: a file
    // cut short would come back with lines of whatever was in memory. Its
    // PCX reader alone reads ahead in blocks and meets the end of every
    // file, so a short read tells nothing there; pcxIsWhole stands in.
    if (bitmap != nullptr && seam.cameShort && readAs != FIF_PCX) {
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
    if (image == nullptr || !image->state || image->state->bitmap == nullptr ||
        format < 0 || format >= static_cast<int32_t>(KitFormat::Count) ||
        image->state->readAs != kReader[format]) {
        return nullptr;
    }
    DecodeState& state = *image->state;
    if (FreeImage_HasPixels(state.bitmap)) return state.bitmap;
    FIBITMAP* full = loadFrom(file, state.readAs, 0);
    if (full == nullptr) return nullptr;
    if (!FreeImage_HasPixels(full) || FreeImage_GetWidth(full) != static_cast<unsigned>(image->width) ||
        FreeImage_GetHeight(full) != static_cast<unsigned>(image->height) ||
        FreeImage_GetBPP(full) != static_cast<unsigned>(image->bitsPerPixel) ||
        FreeImage_GetImageType(full) != FreeImage_GetImageType(state.bitmap)) {
        FreeImage_Unload(full);
        return nullptr;
    }
    FreeImage_Unload(state.bitmap);
    state.bitmap = full;
    return full;
}

}  // namespace

int32_t readHeader(const char*, OxmHandle file, int32_t format, ImageDescriptor* image, const char*) {
    if (image != nullptr && file != OXM_NO_HANDLE && isXbm(format)) {
        image->state.reset(new (std::nothrow) DecodeState);
        if (!image->state) return kFailed;
        image->state->ownXbm = true;
        if (!readXbm(file, false, &image->state->xbm)) {
            image->state.reset();
            return kFailed;
        }
        image->width = static_cast<int32_t>(image->state->xbm.width);
        image->height = static_cast<int32_t>(image->state->xbm.height);
        image->bitsPerPixel = 1;
        return kOk;
    }
    if (image == nullptr || file == OXM_NO_HANDLE || format < 0 ||
        format >= static_cast<int32_t>(KitFormat::Count) || kReader[format] == FIF_UNKNOWN) {
        return kFailed;
    }
    image->state.reset();
    if ((kReader[format] == FIF_IFF && !ilbmIsWhole(file)) || (kReader[format] == FIF_PCX && !pcxIsWhole(file))) {
        return kFailed;
    }
    FIBITMAP* bitmap = loadFrom(file, kReader[format], FIF_LOAD_NOPIXELS);
    if (bitmap == nullptr) return kFailed;
    image->state.reset(new (std::nothrow) DecodeState);
    if (!image->state) {
        FreeImage_Unload(bitmap);
        return kFailed;
    }
    image->state->bitmap = bitmap;
    image->state->readAs = kReader[format];
    if (!describe(bitmap, image)) {
        image->state.reset();
        return kFailed;
    }
    return kOk;
}

int32_t readPalette(OxmHandle file, int32_t format, ImageDescriptor* image, Rgb palette[kPaletteEntries]) {
    if (isXbm(format)) {
        if (image == nullptr || !image->state || !image->state->ownXbm || palette == nullptr) return kFailed;
        std::memset(palette, 0, sizeof(Rgb) * kPaletteEntries);
        palette[0] = {255, 255, 255};  // background; 1 is the black foreground
        return kOk;
    }
    FIBITMAP* bitmap = withPixels(file, format, image);
    if (bitmap == nullptr || palette == nullptr || FreeImage_GetImageType(bitmap) != FIT_BITMAP) return kFailed;
    const unsigned bits = FreeImage_GetBPP(bitmap);
    const unsigned used = FreeImage_GetColorsUsed(bitmap);
    const RGBQUAD* entries = FreeImage_GetPalette(bitmap);
    if (bits > 8 || entries == nullptr || used == 0 || used > (1u << bits)) return kFailed;
    std::memset(palette, 0, sizeof(Rgb) * kPaletteEntries);
    for (unsigned k = 0; k < used; ++k) {
        palette[k].red = entries[k].rgbRed;
        palette[k].green = entries[k].rgbGreen;
        palette[k].blue = entries[k].rgbBlue;
    }
    return kOk;
}

int32_t readData(OxmHandle file, int32_t format, ImageDescriptor* image, uint8_t* data, uint64_t bytes) {
    if (isXbm(format)) {
        if (image == nullptr || !image->state || !image->state->ownXbm || data == nullptr) return kFailed;
        XbmImage& xbm = image->state->xbm;
        if (!readXbm(file, true, &xbm) || xbm.width != static_cast<uint32_t>(image->width) ||
            xbm.height != static_cast<uint32_t>(image->height) || xbm.data.size() > bytes) {
            return kFailed;
        }
        std::memcpy(data, xbm.data.data(), xbm.data.size());
        return kOk;
    }
    FIBITMAP* bitmap = withPixels(file, format, image);
    if (bitmap == nullptr || data == nullptr || FreeImage_GetImageType(bitmap) != FIT_BITMAP) return kFailed;
    const unsigned bits = FreeImage_GetBPP(bitmap);
    if (!isKitDepth(bits)) return kFailed;
    const uint64_t line = lineBytes(static_cast<uint64_t>(image->width), bits);
    uint64_t total = 0;
    if (!checkedMultiply(line, static_cast<uint64_t>(image->height), &total) || total > bytes ||
        FreeImage_GetPitch(bitmap) < line) {
        return kFailed;
    }
    // FreeImage keeps its lines bottom first, as the kit hands them over.
    for (int32_t y = 0; y < image->height; ++y) {
        const BYTE* source = FreeImage_GetScanLine(bitmap, y);
        if (source == nullptr) return kFailed;
        std::memcpy(data + static_cast<uint64_t>(y) * line, source, static_cast<size_t>(line));
    }
    return kOk;
}

}  // namespace kit
}  // namespace oxm
