// Load-time conversions and the per-read delivery of a still's picture.
#include "still/still_convert.h"

#include <cstddef>
#include <cstring>
#include <new>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "still/bgr_row.h"
#include "brennik.h"
#include "cpu_features.h"

namespace oxm {

namespace {

constexpr size_t kBgrxBytes = 4;

const uint8_t* kitLine(const uint8_t* kitData, uint32_t width, uint32_t height, uint32_t bits, uint32_t j) {
    const size_t stride = static_cast<size_t>(kit::lineBytes(width, bits));
    return kitData + static_cast<size_t>(height - 1 - j) * stride;
}

// SSE2 is every 64-bit x86 processor's own, so the grey interleave needs no
// choice; the SSSE3 reorder asks the one dispatcher.
#if defined(__GNUC__) && defined(__x86_64__)
#define OXM_STILL_X86_READS 1
#endif

#ifdef OXM_STILL_X86_READS
// Eight pairs (48 bytes Y, Cb, Cr a pixel) into 32 bytes Cb0, Y0, Cr0, Y1.
__attribute__((target("ssse3"))) void jpegYCbCrLineSsse3(const uint8_t* in, uint8_t* out, size_t pairs) {
    // Which input byte each output byte takes, from the three 16-byte loads
    // of a group; -1 (0x80) leaves a zero for the other load to fill.
    const __m128i first0 = _mm_setr_epi8(1, 0, 2, 3, 7, 6, 8, 9, 13, 12, 14, 15, -1, -1, -1, -1);
    // Pair 3 (input 18..23) lies in v1 at 2..5. The mask moves its Y0, Cb, Cr, Y1 into output
    // bytes 12..15.
    const __m128i first1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, 2, 4, 5);
    const __m128i second1 = _mm_setr_epi8(9, 8, 10, 11, 15, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i second2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 0, 1, 5, 4, 6, 7, 11, 10, 12, 13);
    size_t k = 0;
    // Each step consumes 48 input bytes and writes 32. The three loads read exactly the group's 48
    // bytes, so a step never reads past the held samples.
    for (; k + 8 <= pairs; k += 8, in += 48, out += 32) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        // Each mask leaves zeros where the other load supplies bytes, so the OR joins output pairs
        // 0..3 without clashes.
        const __m128i low = _mm_or_si128(_mm_shuffle_epi8(v0, first0), _mm_shuffle_epi8(v1, first1));
        // Pair 7 (input 42..45) sits in v2 at 10..13; pair 6 at 4..7; pair 5
        // straddles v1 (14, 15) and v2 (0, 1); pair 4 is v1 8..11.
        const __m128i high = _mm_or_si128(_mm_shuffle_epi8(v1, second1), _mm_shuffle_epi8(v2, second2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
    }
    // These are the leftover pairs (pairs mod 8), with the same mapping as the vector step. Each
    // pair's Cb and Cr come from its left pixel only, and the right pixel's Cb and Cr (in[4],
    // in[5]) are dropped.
    for (; k < pairs; ++k, in += 6, out += 4) {
        out[0] = in[1];
        out[1] = in[0];
        out[2] = in[2];
        out[3] = in[3];
    }
}

// This asks the CPU level on every call.
bool hasSsse3() { return cpu::level() >= cpu::Level::SSSE3; }

#endif

void deliverJpegYCbCr(const uint8_t* held, uint32_t width, uint32_t height, uint8_t* video) {
    // The held samples have no line padding, so the whole picture is one run of pairs. For
    // example, 6 × 2 pixels is 6 pairs: 36 bytes read and 24 written.
    const size_t pairs = static_cast<size_t>(width / 2) * height;
#ifdef OXM_STILL_X86_READS
    // The CPU check runs on every delivery. Without SSSE3 the portable loop below produces the
    // same bytes.
    if (hasSsse3()) {
        jpegYCbCrLineSsse3(held, video, pairs);
        return;
    }
#endif
    for (size_t k = 0; k < pairs; ++k, held += 6, video += 4) {
        video[0] = held[1];
        video[1] = held[0];
        video[2] = held[2];
        video[3] = held[3];
    }
}

void deliverJpegGrey(const uint8_t* held, uint32_t width, uint32_t height, uint8_t* video) {
    const size_t pairs = static_cast<size_t>(width / 2) * height;
    size_t k = 0;
#ifdef OXM_STILL_X86_READS
    // Y0 Y1 ... interleaved with 128: 128 Y0 128 Y1, sixteen pixels a step.
    const __m128i neutral = _mm_set1_epi8(static_cast<char>(128));
    // Each step reads 16 luma bytes and writes 32. Putting neutral first in the unpack places 128
    // at every even byte (Cb, Cr) and the luma at every odd byte.
    for (; k + 8 <= pairs; k += 8, held += 16, video += 32) {
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(held));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(video), _mm_unpacklo_epi8(neutral, y));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(video + 16), _mm_unpackhi_epi8(neutral, y));
    }
#endif
    for (; k < pairs; ++k, held += 2, video += 4) {
        // With 128 in both chroma bytes, the grey picture carries no colour.
        video[0] = 128;
        video[1] = held[0];
        video[2] = 128;
        video[3] = held[1];
    }
}

}  // namespace

void convertKit24ToUyvy(const uint8_t* kitData, uint32_t width, uint32_t height, uint8_t* picture) {
    for (uint32_t j = 0; j < height; ++j) {
        // kitLine flips the bottom-first kit data, so output line j lands at j × width × 2 and the
        // picture is top line first.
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
        // The fourth byte of each 4-byte source pixel becomes that pixel's key byte. The key plane
        // has width bytes per line and no padding.
        for (uint32_t i = 0; i < width; ++i) key[i] = source[kBgrxBytes * i + 3];
    }
}

void convertPaletteToUyvy(const kit::Rgb palette[kit::kPaletteEntries], uint32_t yuvPalette[kit::kPaletteEntries]) {
    // Each palette colour is staged twice as a 4-byte pixel, so converting the pair of equal
    // pixels gives one UYVY pair per entry.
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
    // The 4 bytes per entry are copied in memory order, so each uint32 holds Cb, Y, Cr, Y as bytes
    // whatever the host byte order.
    std::memcpy(yuvPalette, pairs, sizeof pairs);
}

// Only the three indexed forms give a nonzero count. deliverPicture uses this to pick the palette
// path.
uint32_t indexedBits(StillPixelFormat format) {
    switch (format) {
        case StillPixelFormat::Indexed1: return 1;
        case StillPixelFormat::Indexed4: return 4;
        case StillPixelFormat::Indexed8: return 8;
        default: return 0;
    }
}

void PaletteReads::prepare(const uint32_t yuvPalette[kit::kPaletteEntries], uint32_t bits, uint64_t pairs) {
    static_assert(kit::kPaletteEntries == kPaletteColours, "one palette size");
    // This pointer aliases pairOfColour, which the next line fills, so every later read through
    // palette sees the copied pairs.
    const uint32_t* palette = lookups.pairOfColour;
    std::memcpy(lookups.pairOfColour, yuvPalette, sizeof lookups.pairOfColour);
    for (uint32_t b = 0; b < kit::kPaletteEntries; ++b) {
        uint8_t bytes[4];
        std::memcpy(bytes, &palette[b], 4);
        lookups.cb[b] = bytes[0];
        lookups.y[b] = bytes[1];
        lookups.cr[b] = bytes[2];
        // For 4 bits, the high nibble gives the pair's first index and the low nibble the second.
        bytePairs[b] = pairOfIndices(palette, b >> 4, b & 0x0F);
        for (uint32_t k = 0; k < 4; ++k) {
            // Pair k takes bits 7-2k and 6-2k. For example, b = 0xB4 (10110100) gives the index
            // pairs (1,0), (1,1), (0,1), (0,0).
            const uint32_t two = (b >> (6 - 2 * k)) & 0x3u;
            byteQuads[b][k] = pairOfIndices(palette, two >> 1, two & 1u);
        }
    }
    // Clearing the table keeps a second prepare from leaving an earlier table behind when this one
    // builds none.
    lookups.pairOfTwo.clear();
    // Building the table costs what reading its number of pairs does.
    if (bits != 8 || pairs <= kit::kPaletteEntries * kit::kPaletteEntries) return;
    // The vector rows read the byte planes, never the table.
    if (cpu::chooseRow(kPaletteRows) != PaletteRow_C) return;
    try {
        lookups.pairOfTwo.resize(kit::kPaletteEntries * kit::kPaletteEntries);
    } catch (const std::bad_alloc&) {
        return;  // two look-ups a pair instead
    }
    for (uint32_t right = 0; right < kit::kPaletteEntries; ++right) {
        for (uint32_t left = 0; left < kit::kPaletteEntries; ++left) {
            // The low byte of the position is the left index and the high byte the right one.
            lookups.pairOfTwo[left | right << 8] = pairOfIndices(palette, left, right);
        }
    }
}

void PaletteReads::deliver(uint32_t bits, const uint8_t* held, uint32_t width, uint32_t height,
                           uint8_t* video) const {
    // Widths are even, so width / 2 pairs cover each line.
    const uint32_t pairs = width / 2;
    const PaletteRowFunction row8 = cpu::chooseRow(kPaletteRows);
    for (uint32_t j = 0; j < height; ++j) {
        // The stride depends on bits, so indexed lines keep the kit's padding and bottom-first
        // order.
        const uint8_t* line = kitLine(held, width, height, bits, j);
        uint8_t* out = video + static_cast<size_t>(j) * width * 2;
        uint32_t k = 0;
        if (bits == 8) {
            row8(line, out, pairs, lookups);
        } else if (bits == 4) {
            // One byte holds one pair, so pair k is byte k of the line.
            for (; k < pairs; ++k) std::memcpy(out + 4 * k, &bytePairs[line[k]], 4);
        } else {
            // Four pairs a byte, the leftmost pixel in bit 7; a last byte only
            // partly used contributes its leading pairs.
            for (; k + 4 <= pairs; k += 4) std::memcpy(out + 4 * k, byteQuads[line[k / 4]], 16);
            // For example, a width of 10 gives 5 pairs. The loop above copies pairs 0..3 from
            // line[0], and this loop takes pair 4 from byteQuads[line[1]][0].
            for (; k < pairs; ++k) std::memcpy(out + 4 * k, &byteQuads[line[k / 4]][k % 4], 4);
        }
    }
}

void deliverPicture(StillPixelFormat format, const uint8_t* held, uint32_t width, uint32_t height,
                    const uint32_t yuvPalette[kit::kPaletteEntries], uint8_t* video) {
    if (indexedBits(format) != 0) {
        PaletteReads reads;
        // The lookups are rebuilt on every call with 0 pairs, so the 8-bit path never gets the
        // two-index table here.
        reads.prepare(yuvPalette, indexedBits(format), 0);
        reads.deliver(indexedBits(format), held, width, height, video);
        return;
    }
    // Non-indexed forms never read the palette, so an empty PaletteReads is enough.
    deliverPicture(format, held, width, height, PaletteReads(), video);
}

void deliverPicture(StillPixelFormat format, const uint8_t* held, uint32_t width, uint32_t height,
                    const PaletteReads& palette, uint8_t* video) {
    switch (format) {
        case StillPixelFormat::Uyvy:
            // The held UYVY picture is already in the video layout.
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
            palette.deliver(indexedBits(format), held, width, height, video);
            break;
        // With nothing usable held, video is left untouched.
        case StillPixelFormat::None:
            break;
    }
}

}  // namespace oxm
