// Arbitrary bytes in memory as a picture of the kit's older formats (YUV12C,
// KIPS, IAX, PSEG): the first byte picks the name's extension and, for KIPS,
// whether a palette file goes with it (a fixed one) or none does; the rest
// is the picture. The bytes go through the kit's decision, its header,
// palette and pixel reads, and the still's conversion to UYVY, all from
// memory. A refusal must say why and of which class; a read may not write
// past the buffer it was given; the header read and the pixel read must
// agree on the picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "guarded_buffer.h"
#include "image_kit.h"
#include "still/still_convert.h"

namespace {

namespace kit = oxm::kit;

// Larger pictures are read but not converted, so the target stays fast.
constexpr uint64_t kLargestConvertedPixels = 4u << 20;

const char* const kNames[] = {"fuzz.vid", "fuzz.kps", "fuzz.iax", "fuzz.pse", "fuzz.pseg38pp", "fuzz.KPS"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "kit fuzz: %s\n", what);
    std::abort();
}

void expectReason(const oxm::Failure& result) {
    if (result.ok()) return;
    if (result.what[0] == '\0') fail("a refusal without a reason");
    if (result.code == OXMLIB_ERROR_NONE) fail("a refusal without a class");
}

// A palette file whose entries differ in every byte.
struct FixedPalette {
    uint8_t bytes[kit::kPaletteEntries * 4];
    FixedPalette() {
        for (uint32_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const FixedPalette palette;
    const char* name = kNames[(data[0] & 0x7F) % kNameCount];
    const bool withPalette = (data[0] & 0x80) == 0;
    const std::unique_ptr<kit::Source> source = kit::memorySource(
        data + 1, size - 1, withPalette ? palette.bytes : nullptr, withPalette ? sizeof palette.bytes : 0);
    if (!source) return 0;

    uint8_t head[kit::kDecisionBytes] = {};
    const uint32_t headBytes = static_cast<uint32_t>(size - 1 < sizeof head ? size - 1 : sizeof head);
    if (!source->readAt(0, head, headBytes).ok()) fail("the start of the bytes cannot be read");
    const kit::Format format = kit::decideFormat(name, head, headBytes);
    if (format == kit::kNoFormat) fail("a name of the kit decided nothing");
    if (kit::isJpeg(format)) return 0;  // the JPEG decoder's family

    kit::ImageReader reader;
    const oxm::Failure header = reader.readHeader(*source, format);
    expectReason(header);
    if (!header.ok()) return 0;
    const uint32_t width = reader.width(), height = reader.height(), bits = reader.bitsPerPixel();
    if (width == 0 || height == 0 || !kit::isKitDepth(bits)) fail("a header read described no picture");

    uint32_t yuvPalette[kit::kPaletteEntries] = {};
    if (bits < 24) {
        kit::Rgb colours[kit::kPaletteEntries];
        const oxm::Failure read = reader.readPalette(colours);
        expectReason(read);
        if (!read.ok()) return 0;
        oxm::convertPaletteToUyvy(colours, yuvPalette);
    }
    const uint64_t bytes = kit::lineBytes(width, bits) * height;
    oxmfuzz::GuardedBuffer pixels(static_cast<size_t>(bytes));
    if (pixels.data() == nullptr) return 0;
    const oxm::Failure read = reader.readData(pixels.data(), bytes);
    pixels.checkGuard("pixel buffer");
    expectReason(read);
    if (!read.ok()) return 0;
    // The buffer one line too short is refused, never overrun.
    oxmfuzz::GuardedBuffer tooShort(static_cast<size_t>(bytes - 1));
    if (tooShort.data() != nullptr && reader.readData(tooShort.data(), bytes - 1).ok()) {
        fail("a buffer too short for the picture was taken");
    }
    tooShort.checkGuard("short pixel buffer");

    if (width % 2 != 0 || uint64_t(width) * height > kLargestConvertedPixels) return 0;
    oxmfuzz::GuardedBuffer video(size_t(width) * height * 2);
    if (video.data() == nullptr) return 0;
    if (bits == 24) {
        oxmfuzz::GuardedBuffer converted(size_t(width) * height * 2);
        oxm::convertKit24ToUyvy(pixels.data(), width, height, converted.data());
        converted.checkGuard("converted picture");
    } else {
        const oxm::StillPixelFormat held = bits == 1 ? oxm::StillPixelFormat::Indexed1
                                           : bits == 4 ? oxm::StillPixelFormat::Indexed4
                                                       : oxm::StillPixelFormat::Indexed8;
        oxm::deliverPicture(held, pixels.data(), width, height, yuvPalette, video.data());
        video.checkGuard("delivered picture");
    }
    return 0;
}
