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

// giflib's view of the held bytes, and what its reads met during the
// current kit call (giflib itself only sees a short read).
struct GifSource {
    KitBytes* file = nullptr;
    uint64_t position = 0;
    Failure noted;
};

int readProc(GifFileType* gif, GifByteType* buffer, int wanted) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (wanted <= 0) return 0;
    uint64_t count = 0;
    const Failure copied = source->file->copy(source->position, buffer, static_cast<uint64_t>(wanted), &count);
    if (!copied.ok()) note(&source->noted, copied);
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

Failure refuse(const char* why) { return damaged("GIF: %s", why); }

Failure giflibFailed(const char* what, int error) {
    const char* text = GifErrorString(error);
    return damaged("GIF: %s: %s", what, text != nullptr ? text : "giflib failed");
}

// Past extensions to the first picture's descriptor.
Failure findFirstPicture(GifFileType* gif) {
    while (true) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return giflibFailed("reading a record", gif->Error);
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) return giflibFailed("reading the picture's descriptor", gif->Error);
            return Failure{};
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

Failure openFirstPicture(GifNotes* notes, KitPicture* picture) {
    int error = 0;
    notes->gif = DGifOpen(&notes->source, readProc, &error);
    if (notes->gif == nullptr) return giflibFailed("not a GIF file", error);
    GifFileType* gif = notes->gif;
    const Failure found = findFirstPicture(gif);
    if (!found.ok()) return found;
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || !stillSizeIsSane(uint64_t(desc.Width), uint64_t(desc.Height))) {
        return unsupported("GIF: %d x %d is no picture of at most %u on a side", desc.Width, desc.Height,
                           kMaxStillSide);
    }
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return refuse("the picture has no palette");
    const uint64_t pixels = uint64_t(desc.Width) * uint64_t(desc.Height);
    const uint64_t coded = notes->source.file->size() - notes->source.position;
    if (coded * kMostPixelsPerCodedByte < pixels) {
        return damaged("GIF: %llu bytes of coded data cannot make %d x %d pixels",
                       static_cast<unsigned long long>(coded), desc.Width, desc.Height);
    }
    const int count = map->ColorCount < int(kPaletteEntries) ? map->ColorCount : int(kPaletteEntries);
    for (int k = 0; k < count; ++k) {
        picture->palette[k] = Rgb{map->Colors[k].Red, map->Colors[k].Green, map->Colors[k].Blue};
    }
    picture->width = static_cast<uint32_t>(desc.Width);
    picture->height = static_cast<uint32_t>(desc.Height);
    picture->bitsPerPixel = 8;
    notes->interlaced = desc.Interlace;
    return Failure{};
}

Failure readPixels(GifNotes* n, const KitPicture& picture, uint8_t* data) {
    const int width = static_cast<int>(picture.width);
    const uint32_t height = picture.height;
    // Interlaced lines come in four passes: every 8th from 0, every 8th
    // from 4, every 4th from 2, every 2nd from 1.
    static const uint32_t kStart[4] = {0, 4, 2, 1};
    static const uint32_t kStep[4] = {8, 8, 4, 2};
    const int passes = n->interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t start = n->interlaced ? kStart[pass] : 0;
        const uint32_t step = n->interlaced ? kStep[pass] : 1;
        for (uint32_t y = start; y < height; y += step) {
            if (DGifGetLine(n->gif, kitLineFromTop(data, picture, y), width) != GIF_OK) {
                return giflibFailed("reading the pixels", n->gif->Error);
            }
        }
    }
    return Failure{};
}

}  // namespace

// Where a read of the file failed, giflib's refusal after it is that
// failure, by the rule of reported().
Failure readGifHeader(KitBytes& file, KitPicture* picture) {
    auto notes = std::unique_ptr<GifNotes>(new GifNotes);
    notes->source.file = &file;
    const Failure read = openFirstPicture(notes.get(), picture);
    if (!read.ok()) return reported(notes->source.noted, read);
    picture->notes = std::move(notes);
    return read;
}

Failure readGifPixels(KitBytes&, KitPicture* picture, uint8_t* data, uint64_t) {
    auto* n = dynamic_cast<GifNotes*>(picture->notes.get());
    if (n == nullptr || n->gif == nullptr) return unexplained();
    n->source.noted = Failure{};
    const Failure read = readPixels(n, *picture, data);
    return read.ok() ? read : reported(n->source.noted, read);
}

}  // namespace kit
}  // namespace oxm
