#include "imagekit/kit_gif.h"

#include <gif_lib.h>

#include <cstring>

#include "imagekit/kit_report.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {
namespace {

// A 12-bit code stands for at most 4096 pixels, so a byte of coded data
// makes at most this many; a picture that would need more is refused before
// its pixels are allocated.
constexpr uint64_t kMostPixelsPerCodedByte = 4096 * 8 / 12 + 1;

// giflib's view of the held bytes.
struct GifSource {
    KitBytes* file = nullptr;
    uint64_t position = 0;
};

int readProc(GifFileType* gif, GifByteType* buffer, int wanted) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (wanted <= 0) return 0;
    const uint64_t count = source->file->copy(source->position, buffer, static_cast<uint64_t>(wanted));
    source->position += count;
    return static_cast<int>(count);
}

// The open decoder from the header read to the pixel read.
struct GifNotes final : ReaderNotes {
    GifSource source;
    GifFileType* gif = nullptr;
    bool interlaced = false;
    ~GifNotes() override {
        int error = 0;
        if (gif != nullptr) DGifCloseFile(gif, &error);
    }
};

bool refuse(const char* why) {
    noteCause("GIF: %s", why);
    return false;
}

bool giflibFailed(const char* what, int error) {
    const char* text = GifErrorString(error);
    noteCause("GIF: %s: %s", what, text != nullptr ? text : "giflib failed");
    return false;
}

// Past extensions to the first picture's descriptor.
bool findFirstPicture(GifFileType* gif) {
    while (true) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return giflibFailed("reading a record", gif->Error);
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) return giflibFailed("reading the picture's descriptor", gif->Error);
            return true;
        }
        if (type == TERMINATE_RECORD_TYPE) return refuse("the file holds no picture");
        if (type != EXTENSION_RECORD_TYPE) return refuse("an unknown record");
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) return giflibFailed("reading an extension", gif->Error);
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK) return giflibFailed("reading an extension", gif->Error);
        }
    }
}

}  // namespace

bool readGifHeader(KitBytes& file, KitPicture* picture) {
    if (!file.open()) return false;
    auto notes = std::unique_ptr<GifNotes>(new GifNotes);
    notes->source.file = &file;
    int error = 0;
    notes->gif = DGifOpen(&notes->source, readProc, &error);
    if (notes->gif == nullptr) return giflibFailed("not a GIF file", error);
    GifFileType* gif = notes->gif;
    if (!findFirstPicture(gif)) return false;
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || !stillSizeIsSane(uint64_t(desc.Width), uint64_t(desc.Height))) {
        noteUnsupported("GIF: %d x %d is no picture of at most %u on a side", desc.Width, desc.Height, kMaxStillSide);
        return false;
    }
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return refuse("the picture has no palette");
    const uint64_t pixels = uint64_t(desc.Width) * uint64_t(desc.Height);
    const uint64_t coded = file.size() - notes->source.position;
    if (coded * kMostPixelsPerCodedByte < pixels) {
        noteCause("GIF: %llu bytes of coded data cannot make %d x %d pixels", static_cast<unsigned long long>(coded),
                  desc.Width, desc.Height);
        return false;
    }
    const int count = map->ColorCount < int(kPaletteEntries) ? map->ColorCount : int(kPaletteEntries);
    for (int k = 0; k < count; ++k) {
        picture->palette[k] = Rgb{map->Colors[k].Red, map->Colors[k].Green, map->Colors[k].Blue};
    }
    picture->width = static_cast<uint32_t>(desc.Width);
    picture->height = static_cast<uint32_t>(desc.Height);
    picture->bitsPerPixel = 8;
    notes->interlaced = desc.Interlace;
    picture->notes = std::move(notes);
    return true;
}

bool readGifPixels(KitBytes&, KitPicture* picture, uint8_t* data, uint64_t) {
    auto* n = dynamic_cast<GifNotes*>(picture->notes.get());
    if (n == nullptr || n->gif == nullptr) return false;
    const int width = static_cast<int>(picture->width);
    const uint32_t height = picture->height;
    // Interlaced lines come in four passes: every 8th from 0, every 8th
    // from 4, every 4th from 2, every 2nd from 1.
    static const uint32_t kStart[4] = {0, 4, 2, 1};
    static const uint32_t kStep[4] = {8, 8, 4, 2};
    const int passes = n->interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t start = n->interlaced ? kStart[pass] : 0;
        const uint32_t step = n->interlaced ? kStep[pass] : 1;
        for (uint32_t y = start; y < height; y += step) {
            if (DGifGetLine(n->gif, kitLineFromTop(data, *picture, y), width) != GIF_OK) {
                return giflibFailed("reading the pixels", n->gif->Error);
            }
        }
    }
    return true;
}

}  // namespace kit
}  // namespace oxm
