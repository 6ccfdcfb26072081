/*
 * Sizes buffers from the still's resolution, two bytes a pixel for video and one for key, reads
 * frame 0 into them, and keeps any C-string thrown.
 */
#include "still_load.h"

#include "still/oxm_file_still.h"

namespace stilltest {

Loaded loadStill(const std::string& path) {
    Loaded out;
    // Built outside the try, so a throw while opening reaches the caller rather than thrown.
    OxmFile_Still still(path.c_str());
    try {
        still.GetRAWVideoDataResolution(out.width, out.height);
        const size_t pixels = size_t(out.width) * out.height;
        out.video.assign(pixels * 2, 0);
        out.key.assign(pixels, 0);
        still.ReadData(0, out.video.data(), &out.delivered, nullptr, nullptr, out.key.data(), &out.keyDelivered,
                       nullptr, nullptr, nullptr, nullptr);
    } catch (const char* m) {
        out.thrown = m;
    }
    return out;
}

}  // namespace stilltest
