// The one record every reader of the kit fills: the picture's size, the
// depth it is handed over at, its palette, and what the reader keeps from
// its header read for its pixel read.
#ifndef OXMLIB2_PLATFORM_KIT_PICTURE_H
#define OXMLIB2_PLATFORM_KIT_PICTURE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "image_kit.h"

namespace oxm {
namespace kit {

// A reader's own notes between its header read and its pixel read.
struct ReaderNotes {
    virtual ~ReaderNotes() = default;
};

struct KitPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;            // 1, 4, 8, 24 or 32 as handed over
    Rgb palette[kPaletteEntries] = {};    // below 24 bits; unused entries stay zero
    // Readers that decode the whole picture at once keep it here, in the
    // kit's layout (lineBytes(width, bitsPerPixel) x height bytes, bottom
    // line first); the others write straight into the caller's buffer.
    std::vector<uint8_t> data;
    std::unique_ptr<ReaderNotes> notes;
};

// Line `y` counted from the top, in the kit's bottom-first layout.
inline uint8_t* kitLineFromTop(uint8_t* data, const KitPicture& picture, uint32_t y) {
    return data + (picture.height - 1u - y) * lineBytes(picture.width, picture.bitsPerPixel);
}

}  // namespace kit
}  // namespace oxm

#endif
