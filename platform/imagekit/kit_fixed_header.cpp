/*
 * Checks a fixed-length header fetched with one KitBytes::range call: the signature, the
 * little-endian 16-bit width and height, the width's fit to whole groups, the still limit, and
 * that the bytes after the header hold every stored line. Each refusal is named for the layout's
 * format, and the width and height are written only once every check has passed.
 */
#include "imagekit/kit_fixed_header.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/still_limits.h"
#include "imagekit/kit_report.h"

namespace oxm {
namespace kit {

Failure readFixedHeader(KitBytes& file, const FixedHeader& layout, uint32_t* width, uint32_t* height) {
    const char* const format = layout.format;
    const uint8_t* header = nullptr;
    const Failure read = file.range(0, layout.bytes, &header);
    if (!read.ok()) {
        return reported(read, damaged("%s: the file is shorter than the %llu-byte header", format,
                                      static_cast<unsigned long long>(layout.bytes)));
    }
    // Only the signature's own characters are compared, not its terminating zero, so a signature
    // must be no longer than the header that `range` fetched.
    if (std::memcmp(header, layout.signature, std::strlen(layout.signature)) != 0) {
        return damaged("%s: the file does not start with the signature %s", format, layout.signature);
    }
    const uint32_t w = loadLe16(header + layout.widthAt);
    const uint32_t h = loadLe16(header + layout.heightAt);
    if (w == 0 || h == 0) return damaged("%s: a picture of %u x %u has no pixels", format, w, h);
    if (w % layout.groupPixels != 0) {
        return damaged("%s: width %u not a multiple of %u pixels", format, w, layout.groupPixels);
    }
    if (!stillSizeIsSane(w, h)) {
        return unsupported("%s: %u x %u passes the largest still, %u on a side", format, w, h, kMaxStillSide);
    }
    // For example, 8-pixel groups in 1 byte and a width of 16 give 2 bytes a line; a height of 10
    // needs 20 bytes.
    const uint64_t needed = storedLineBytes(layout, w) * h;
    // The range read has succeeded, so the file is at least `layout.bytes` long and this
    // subtraction cannot wrap.
    const uint64_t stored = file.size() - layout.bytes;
    if (stored < needed) {
        return damaged("%s: the file holds %llu bytes of pixels where the picture needs %llu", format,
                       static_cast<unsigned long long>(stored), static_cast<unsigned long long>(needed));
    }
    *width = w;
    *height = h;
    return Failure{};
}

}  // namespace kit
}  // namespace oxm
