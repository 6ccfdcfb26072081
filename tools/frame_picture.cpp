/*
 * Turns a source's frame buffers into the planar bytes an exported frame holds, and formats
 * framemd5-style text around them. Each picture builder resizes the caller's vector to the exact
 * size of the picture before filling it, so a reused vector carries no bytes of an earlier, larger
 * frame. The header comes first, then one line per frame.
 */
#include "frame_picture.h"

#include <cstdio>
#include <cstring>

#include "md5.h"

namespace oxmtool {

void wovenVideo(const SourceInfo& info, const FrameBuffers& b, std::vector<uint8_t>& planar) {
    const FieldPlacement p = info.placement();
    planar.resize(p.planarFrameBytes());
    weaveVideo(p, b.video1.data(), b.video2.data(), planar.data());
}

void wovenKey(const SourceInfo& info, const FrameBuffers& b, std::vector<uint8_t>& mono) {
    const FieldPlacement p = info.placement();
    mono.resize(p.keyFrameBytes());
    weaveKey(p, b.key1.data(), b.key2.data(), mono.data());
}

void fieldVideo(const SourceInfo& info, const uint8_t* field, std::vector<uint8_t>& planar) {
    // A field alone is a picture of its own: its height is fieldLines, so its rows are packed with
    // step 1, not interleaved.
    planar.resize(size_t{info.width} * info.fieldLines * 2);
    uyvyToPlanarRows(field, info.width, info.fieldLines, planar.data(), info.fieldLines, 0, 1);
}

std::string frameMd5Header(const SourceInfo& info) {
    // A still has no rate or pixel aspect of its own and is described with 1/1 for both.
    uint32_t rateNumerator = 1, rateDenominator = 1, sarNumerator = 1, sarDenominator = 1;
    if (!info.isStill) {
        rateNumerator = info.rateNumerator;
        rateDenominator = info.rateDenominator;
        sarNumerator = info.aspectNumerator;
        sarDenominator = info.aspectDenominator;
    }
    const FieldPlacement p = info.placement();
    // The time base is the rate inverted: 30000/1001 frames per second prints "#tb 0: 1001/30000".
    return "#format: frame checksums\n#version: 2\n#hash: MD5\n#software: oxm (OxmLib2) " OXM_VERSION "\n#tb 0: " +
           std::to_string(rateDenominator) + "/" + std::to_string(rateNumerator) +
           "\n#media_type 0: video\n#codec_id 0: rawvideo\n#dimensions 0: " + std::to_string(p.width) + "x" +
           std::to_string(p.frameLines()) + "\n#sar 0: " + std::to_string(sarNumerator) + "/" +
           std::to_string(sarDenominator) + "\n#stream#, dts,        pts, duration,     size, hash\n";
}

std::string frameMd5Line(uint64_t frame, const std::vector<uint8_t>& picture) {
    char line[128];
    // dts and pts are both the frame index, each right-aligned in ten columns, and the duration is
    // one tick of the time base, so frame 3 of a 699,840-byte picture reads 3, 3, 1, 699840 before
    // its digest.
    std::snprintf(line, sizeof line, "0, %10llu, %10llu, %8d, %8zu, ", static_cast<unsigned long long>(frame),
                  static_cast<unsigned long long>(frame), 1, picture.size());
    return line + md5Hex(picture.data(), picture.size());
}

}  // namespace oxmtool
