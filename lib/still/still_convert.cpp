// Load-time conversions and the per-read delivery of a still's picture.
#include "still/still_convert.h"

#include <cstddef>
#include <cstring>

#include "still/bgr_row.h"
#include "video/brennik.h"

namespace oxm {

namespace {

constexpr size_t kBgrxBytes = 4;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr uint32_t kFirstThreeBytes = 0xFFFFFF00u;
#else
constexpr uint32_t kFirstThreeBytes = 0x00FFFFFFu;
#endif

const uint8_t* kitLine(const uint8_t* kitData, uint32_t width, uint32_t height, uint32_t bits, uint32_t j) {
    const size_t stride = static_cast<size_t>(kit::lineBytes(width, bits));
    return kitData + static_cast<size_t>(height - 1 - j) * stride;
}

// A pair of indices: Cb, Y, Cr of colour `left`, then the Y of colour `right`.
inline void putIndexPair(const uint32_t* yuvPalette, uint32_t left, uint32_t right, uint8_t* out) {
    const uint32_t word = (yuvPalette[left] & kFirstThreeBytes) | (yuvPalette[right] & ~kFirstThreeBytes);
    std::memcpy(out, &word, sizeof word);
}

void deliverIndexed(uint32_t bits, const uint8_t* held, uint32_t width, uint32_t height,
                    const uint32_t* yuvPalette, uint8_t* video) {
    const uint32_t pairs = width / 2;
    for (uint32_t j = 0; j < height; ++j) {
        const uint8_t* line = kitLine(held, width, height, bits, j);
        uint8_t* out = video + static_cast<size_t>(j) * width * 2;
        if (bits == 8) {
            for (uint32_t k = 0; k < pairs; ++k) putIndexPair(yuvPalette, line[2 * k], line[2 * k + 1], out + 4 * k);
        } else if (bits == 4) {
            for (uint32_t k = 0; k < pairs; ++k) putIndexPair(yuvPalette, line[k] >> 4, line[k] & 0x0F, out + 4 * k);
        } else {
            // Four pairs a byte, the leftmost pixel in bit 7; a last byte only
            // partly used contributes its leading pairs.
            for (uint32_t k = 0; k < pairs; ++k) {
                const uint32_t shift = 6 - 2 * (k % 4);
                const uint32_t bitsOfPair = (line[k / 4] >> shift) & 0x3u;
                putIndexPair(yuvPalette, bitsOfPair >> 1, bitsOfPair & 1u, out + 4 * k);
            }
        }
    }
}

void deliverJpegYCbCr(const uint8_t* held, uint32_t width, uint32_t height, uint8_t* video) {
    const size_t pairs = static_cast<size_t>(width / 2) * height;
    for (size_t k = 0; k < pairs; ++k, held += 6, video += 4) {
        video[0] = held[1];
        video[1] = held[0];
        video[2] = held[2];
        video[3] = held[3];
    }
}

void deliverJpegGrey(const uint8_t* held, uint32_t width, uint32_t height, uint8_t* video) {
    const size_t pairs = static_cast<size_t>(width / 2) * height;
    for (size_t k = 0; k < pairs; ++k, held += 2, video += 4) {
        video[0] = 128;
        video[1] = held[0];
        video[2] = 128;
        video[3] = held[1];
    }
}

}  // namespace

void convertKit24ToUyvy(const uint8_t* kitData, uint32_t width, uint32_t height, uint8_t* picture) {
    for (uint32_t j = 0; j < height; ++j) {
        ConvertBgrRowToUyvy(kitLine(kitData, width, height, 24, j), picture + static_cast<size_t>(j) * width * 2,
                            width);
    }
}

void convertKit32ToUyvy(const uint8_t* kitData, uint32_t width, uint32_t height, uint8_t* picture,
                        uint8_t* keyPlane) {
    for (uint32_t j = 0; j < height; ++j) {
        const uint8_t* source = kitLine(kitData, width, height, 32, j);
        brennik::bgrxToUyvy(picture + static_cast<size_t>(j) * width * 2, source, width);
        uint8_t* key = keyPlane + static_cast<size_t>(j) * width;
        for (uint32_t i = 0; i < width; ++i) key[i] = source[kBgrxBytes * i + 3];
    }
}

void convertPaletteToUyvy(const kit::Rgb palette[kit::kPaletteEntries], uint32_t yuvPalette[kit::kPaletteEntries]) {
    uint8_t line[kit::kPaletteEntries * 2 * kBgrxBytes];
    for (uint32_t k = 0; k < kit::kPaletteEntries; ++k) {
        for (uint32_t copy = 0; copy < 2; ++copy) {
            uint8_t* pixel = line + (2 * k + copy) * kBgrxBytes;
            pixel[0] = palette[k].blue;
            pixel[1] = palette[k].green;
            pixel[2] = palette[k].red;
            pixel[3] = 0;
        }
    }
    uint8_t pairs[kit::kPaletteEntries * 4];
    brennik::bgrxToUyvy(pairs, line, kit::kPaletteEntries * 2);
    std::memcpy(yuvPalette, pairs, sizeof pairs);
}

uint32_t indexedBits(StillPixelFormat format) {
    switch (format) {
        case StillPixelFormat::Indexed1: return 1;
        case StillPixelFormat::Indexed4: return 4;
        case StillPixelFormat::Indexed8: return 8;
        default: return 0;
    }
}

void deliverPicture(StillPixelFormat format, const uint8_t* held, uint32_t width, uint32_t height,
                    const uint32_t yuvPalette[kit::kPaletteEntries], uint8_t* video) {
    switch (format) {
        case StillPixelFormat::Uyvy:
            std::memcpy(video, held, static_cast<size_t>(width) * height * 2);
            break;
        case StillPixelFormat::JpegYCbCr:
            deliverJpegYCbCr(held, width, height, video);
            break;
        case StillPixelFormat::JpegGrey:
            deliverJpegGrey(held, width, height, video);
            break;
        case StillPixelFormat::Indexed1:
        case StillPixelFormat::Indexed4:
        case StillPixelFormat::Indexed8:
            deliverIndexed(indexedBits(format), held, width, height, yuvPalette, video);
            break;
        case StillPixelFormat::None:
            break;
    }
}

}  // namespace oxm
