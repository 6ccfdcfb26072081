#include "imagekit/kit_sprite.h"

#include "base/byte_order.h"
#include "base/checked_size.h"
#include "imagekit/kit_report.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {
namespace {

// A sprite file is a sprite area without its first word (the area's size):
// the number of sprites, the offset of the first and of the free space, both
// counted from the area's start, four bytes before the file's.
constexpr uint64_t kAreaBytes = 12;
constexpr uint64_t kAreaToFile = 4;
constexpr uint64_t kSpriteHeaderBytes = 44;

// Bits a pixel of the old screen modes; 0 for the text modes and unknown ones.
constexpr uint8_t kOldModeBits[50] = {
    1, 2, 4, 0, 1, 2, 0, 0, 2, 4, 8, 2, 4, 8, 4, 8, 4, 4, 1, 2, 4, 8, 4, 1, 8,
    1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 1, 2, 4, 8, 4, 8};

// The desktop's sixteen colours.
constexpr Rgb kDesktop16[16] = {
    {0xFF, 0xFF, 0xFF}, {0xDD, 0xDD, 0xDD}, {0xBB, 0xBB, 0xBB}, {0x99, 0x99, 0x99},
    {0x77, 0x77, 0x77}, {0x55, 0x55, 0x55}, {0x33, 0x33, 0x33}, {0x00, 0x00, 0x00},
    {0x00, 0x44, 0x99}, {0xEE, 0xEE, 0x00}, {0x00, 0xCC, 0x00}, {0xDD, 0x00, 0x00},
    {0xEE, 0xEE, 0xBB}, {0x55, 0x88, 0x00}, {0xFF, 0xBB, 0x00}, {0x00, 0xBB, 0xFF}};

struct SpriteNotes final : ReaderNotes {
    uint32_t bits = 0;
    uint32_t firstBit = 0;
    uint64_t image = 0;   // file offset of the first line
    uint64_t stride = 0;  // bytes a line
};

Failure refuse(const char* why) { return damaged("Sprite: %s", why); }

// A refusal after a step that failed: the step's failure where the system
// or memory failed.
Failure refuse(const Failure& step, const char* why) { return reported(step, refuse(why)); }

Failure bitsOfMode(uint32_t mode, uint32_t* bits) {
    if (mode < 50) {
        *bits = kOldModeBits[mode];
    } else if ((mode & 1u) != 0) {
        static const uint8_t kTypeBits[8] = {0, 1, 2, 4, 8, 16, 32, 0};
        const uint32_t type = mode >> 27;
        *bits = type < 8 ? kTypeBits[type] : 0;
    } else {
        return refuse("the sprite names its mode by a selector, which a file cannot carry");
    }
    if (*bits == 0) return unsupported("Sprite: mode %#x is no graphics mode this reader knows", mode);
    return Failure{};
}

// The default palette of the desktop at `bits` a pixel: two colours, the
// sixteen, or the 256 made of four tints of 64 colours.
Failure defaultPalette(uint32_t bits, Rgb palette[kPaletteEntries]) {
    if (bits == 1) {
        palette[0] = Rgb{0xFF, 0xFF, 0xFF};
        palette[1] = Rgb{0x00, 0x00, 0x00};
    } else if (bits == 4) {
        for (uint32_t k = 0; k < 16; ++k) palette[k] = kDesktop16[k];
    } else if (bits == 8) {
        for (uint32_t k = 0; k < 256; ++k) {
            const uint32_t tint = k & 3u;
            const uint32_t red = ((k >> 4) & 1u) << 3 | ((k >> 2) & 1u) << 2 | tint;
            const uint32_t green = ((k >> 6) & 1u) << 3 | ((k >> 5) & 1u) << 2 | tint;
            const uint32_t blue = ((k >> 7) & 1u) << 3 | ((k >> 3) & 1u) << 2 | tint;
            palette[k] = Rgb{uint8_t(red * 17), uint8_t(green * 17), uint8_t(blue * 17)};
        }
    } else {
        return refuse("a 2-bit sprite without a palette has no default colours here");
    }
    return Failure{};
}

// Five bits to eight, the high bits repeated below them.
uint8_t scale5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

}  // namespace

Failure readSpriteHeader(KitBytes& file, KitPicture* picture) {
    const uint8_t* area = nullptr;
    const Failure areaHeld = file.range(0, kAreaBytes, &area);
    if (!areaHeld.ok()) return refuse(areaHeld, "the file is shorter than a sprite area's header");
    const uint32_t count = loadLe32(area);
    const uint64_t first = loadLe32(area + 4);
    if (count == 0) return refuse("the file holds no sprite");
    if (first < kAreaBytes + kAreaToFile) return refuse("the first sprite starts inside the area's header");
    const uint64_t start = first - kAreaToFile;
    const uint8_t* s = nullptr;
    const Failure spriteHeld = file.range(start, kSpriteHeaderBytes, &s);
    if (!spriteHeld.ok()) return refuse(spriteHeld, "the first sprite's header is cut short");
    const uint64_t next = loadLe32(s);
    const uint64_t words = uint64_t(loadLe32(s + 16)) + 1;
    const uint64_t lines = uint64_t(loadLe32(s + 20)) + 1;
    const uint32_t firstBit = loadLe32(s + 24);
    const uint32_t lastBit = loadLe32(s + 28);
    const uint64_t image = loadLe32(s + 32);
    const uint32_t mode = loadLe32(s + 40);
    auto notes = std::unique_ptr<SpriteNotes>(new SpriteNotes);
    SpriteNotes& n = *notes;
    const Failure moded = bitsOfMode(mode, &n.bits);
    if (!moded.ok()) return moded;
    if (firstBit > 31 || lastBit > 31 || firstBit % n.bits != 0 || (lastBit + 1) % n.bits != 0) {
        return refuse("the first and last bits used do not fall on whole pixels");
    }
    if (words > kMaxStillSide || lines > kMaxStillSide) {
        return refuse("the sprite passes the largest still");
    }
    const uint64_t usedBits = words * 32 - firstBit - (31 - lastBit);
    if (words * 32 < firstBit + (31 - lastBit) + n.bits) return refuse("the sprite has no pixels");
    const uint64_t width = usedBits / n.bits;
    if (!stillSizeIsSane(width, lines)) return refuse("the sprite passes the largest still");
    n.stride = words * 4;
    n.firstBit = firstBit;
    if (image < kSpriteHeaderBytes || next < image || next - image < n.stride * lines) {
        return refuse("the sprite's image does not lie inside the sprite");
    }
    n.image = start + image;
    if (file.size() < n.image || file.size() - n.image < n.stride * lines) {
        return refuse("the file cannot hold the lines the sprite declares");
    }
    picture->width = static_cast<uint32_t>(width);
    picture->height = static_cast<uint32_t>(lines);
    if (n.bits <= 8) {
        picture->bitsPerPixel = 8;
        const uint64_t entries = (image - kSpriteHeaderBytes) / 8;
        if (entries == 0) {
            const Failure defaults = defaultPalette(n.bits, picture->palette);
            if (!defaults.ok()) return defaults;
        } else {
            const uint64_t used = entries < (1u << n.bits) ? entries : (1u << n.bits);
            const uint8_t* p = nullptr;
            const Failure paletteHeld = file.range(start + kSpriteHeaderBytes, used * 8, &p);
            if (!paletteHeld.ok()) return refuse(paletteHeld, "the palette is cut short");
            // Each entry is a word &BBGGRR00 twice (the second for flashing).
            for (uint64_t k = 0; k < used; ++k) picture->palette[k] = Rgb{p[8 * k + 1], p[8 * k + 2], p[8 * k + 3]};
        }
    } else {
        picture->bitsPerPixel = 24;
    }
    picture->notes = std::move(notes);
    return Failure{};
}

Failure readSpritePixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t) {
    const auto* n = dynamic_cast<const SpriteNotes*>(picture->notes.get());
    if (n == nullptr) return unexplained();
    const uint8_t* lines = nullptr;
    const Failure held = file.range(n->image, n->stride * picture->height, &lines);
    if (!held.ok()) return refuse(held, "the lines cannot be read");
    const uint32_t mask = n->bits >= 32 ? 0xFFFFFFFFu : (1u << n->bits) - 1u;
    for (uint32_t y = 0; y < picture->height; ++y) {
        const uint8_t* in = lines + y * n->stride;
        uint8_t* out = kitLineFromTop(data, *picture, y);
        for (uint32_t x = 0; x < picture->width; ++x) {
            // Pixels run from the low bits of each little-endian word up.
            const uint64_t bit = n->firstBit + uint64_t(x) * n->bits;
            if (n->bits <= 8) {
                out[x] = static_cast<uint8_t>((in[bit / 8] >> (bit % 8)) & mask);
            } else if (n->bits == 16) {
                const uint32_t v = loadLe16(in + bit / 8);  // red in the low five bits
                out[3 * x] = scale5((v >> 10) & 31u);
                out[3 * x + 1] = scale5((v >> 5) & 31u);
                out[3 * x + 2] = scale5(v & 31u);
            } else {
                const uint8_t* p = in + bit / 8;  // bytes red, green, blue, unused
                out[3 * x] = p[2];
                out[3 * x + 1] = p[1];
                out[3 * x + 2] = p[0];
            }
        }
    }
    return Failure{};
}

}  // namespace kit
}  // namespace oxm
