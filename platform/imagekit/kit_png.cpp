#include "imagekit/kit_png.h"

#include <png.h>

#include <cstring>

#include "imagekit/kit_report.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {
namespace {

// Deflate makes at most 1032 bytes of a byte; a picture whose filtered lines
// would need more than that of the data left is refused before its pixels
// are allocated.
constexpr uint64_t kMostBytesPerCodedByte = 1032;
// The largest ancillary chunk libpng is let allocate (text, profiles).
constexpr png_alloc_size_t kLargestChunk = 8u << 20;

// Five bytes each: the name and a NUL.
const png_byte kIgnoredChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0oFFs\0pHYs\0"
                                  "sBIT\0sRGB\0cHRM\0gAMA\0bKGD\0tIME\0";
constexpr int kIgnoredChunkCount = 17;

// libpng's view of the held bytes, and what its callbacks met during the
// current kit call (its error callback jumps out of libpng, so the reason
// waits here for the reader).
struct PngSource {
    KitBytes* file = nullptr;
    uint64_t position = 0;
    Failure noted;
};

struct PngNotes final : ReaderNotes {
    PngSource source;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int passes = 1;
    ~PngNotes() override {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    note(&source->noted, damaged("PNG: %s", message != nullptr ? message : "libpng failed"));
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readProc(png_structp png, png_bytep buffer, png_size_t wanted) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    uint64_t count = 0;
    const Failure copied = source->file->copy(source->position, buffer, wanted, &count);
    if (!copied.ok()) note(&source->noted, copied);
    if (count != wanted) png_error(png, "the file is cut short");
    source->position += wanted;
}

// Sets libpng's conversions for the kit's layout and returns the depth; the
// palette and the grey ramp go into `picture`. Only plain values here: libpng
// may jump out of any call.
uint32_t chooseLayout(png_structp png, png_infop info, KitPicture* picture) {
    const png_byte type = png_get_color_type(png, info);
    const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || transparent;
    png_set_scale_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE && !transparent) {
        png_set_packing(png);
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != PNG_INFO_PLTE || entries == nullptr) {
            png_error(png, "the palette picture has no palette");
        }
        for (int k = 0; k < count && k < int(kPaletteEntries); ++k) {
            picture->palette[k] = Rgb{entries[k].red, entries[k].green, entries[k].blue};
        }
        return 8;
    }
    if ((type == PNG_COLOR_TYPE_GRAY) && !transparent) {
        png_set_expand_gray_1_2_4_to_8(png);
        for (uint32_t k = 0; k < kPaletteEntries; ++k) {
            const uint8_t v = static_cast<uint8_t>(k);
            picture->palette[k] = Rgb{v, v, v};
        }
        return 8;
    }
    png_set_expand(png);  // palette to colours, low grey depths to 8, tRNS to alpha
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    return alpha ? 32 : 24;
}

bool readInfo(PngNotes* n, KitPicture* picture) {
    png_structp png = n->png;
    png_infop info = n->info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &n->source, readProc);
    png_set_user_limits(png, kMaxStillSide, kMaxStillSide);
    png_set_chunk_malloc_max(png, kLargestChunk);
    // The chunks a still has no use for are skipped unread into memory:
    // libpng would otherwise allocate what their length claims (gigabytes in
    // a damaged file) before it finds the file too short.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_read_info(png, info);
    picture->width = png_get_image_width(png, info);
    picture->height = png_get_image_height(png, info);
    if (!stillSizeIsSane(picture->width, picture->height)) png_error(png, "the picture passes the still limit");
    // The stored lines, each filtered with one more byte.
    const uint64_t filtered =
        (uint64_t(picture->width) * png_get_channels(png, info) * png_get_bit_depth(png, info) + 7) / 8 + 1;
    const uint64_t left = n->source.file->size() - n->source.position;
    if (left * kMostBytesPerCodedByte < filtered * picture->height) {
        png_error(png, "the coded data is too short for the picture it declares");
    }
    picture->bitsPerPixel = chooseLayout(png, info, picture);
    n->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != uint64_t(picture->width) * (picture->bitsPerPixel / 8)) {
        png_error(png, "libpng's lines are not the kit's");
    }
    return true;
}

bool readRows(PngNotes* n, KitPicture* picture, uint8_t* data) {
    png_structp png = n->png;
    if (setjmp(png_jmpbuf(png))) return false;
    for (int pass = 0; pass < n->passes; ++pass) {
        for (uint32_t y = 0; y < picture->height; ++y) png_read_row(png, kitLineFromTop(data, *picture, y), nullptr);
    }
    // The rest of the file: the last pixel chunk's check sum among it.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

Failure readPngHeader(KitBytes& file, KitPicture* picture) {
    const uint8_t* signature = nullptr;
    const Failure held = file.range(0, 8, &signature);
    if (!held.ok() || png_sig_cmp(signature, 0, 8) != 0) {
        return reported(held, damaged("PNG: the file does not start with the PNG signature"));
    }
    auto notes = std::unique_ptr<PngNotes>(new PngNotes);
    notes->source.file = &file;
    notes->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &notes->source, onError, onWarning);
    if (notes->png != nullptr) notes->info = png_create_info_struct(notes->png);
    if (notes->info == nullptr || !readInfo(notes.get(), picture)) return reported(notes->source.noted, unexplained());
    picture->notes = std::move(notes);
    return Failure{};
}

Failure readPngPixels(KitBytes&, KitPicture* picture, uint8_t* data, uint64_t) {
    auto* n = dynamic_cast<PngNotes*>(picture->notes.get());
    if (n == nullptr || n->png == nullptr) return unexplained();
    n->source.noted = Failure{};
    return readRows(n, picture, data) ? Failure{} : reported(n->source.noted, unexplained());
}

}  // namespace kit
}  // namespace oxm
