// OxmFrameBuffers as the tests fill them: a woven picture at a stride, a
// woven key beside it, and sound.
#ifndef OXMLIB2_TESTS_FRAME_BUFFERS_FIXTURE_H
#define OXMLIB2_TESTS_FRAME_BUFFERS_FIXTURE_H

#include <cstdint>

#include "OxmFile.h"

namespace oxmtest {

inline OxmFrameBuffers wovenFrame(void* picture, uint64_t stride) {
    OxmFrameBuffers b{};
    b.size = sizeof b;
    b.picture = picture;
    b.pictureStride = stride;
    return b;
}

inline OxmFrameBuffers& withKey(OxmFrameBuffers& b, void* key, uint64_t stride) {
    b.keyPicture = key;
    b.keyPictureStride = stride;
    return b;
}

inline OxmFrameBuffers& withSound(OxmFrameBuffers& b, void* samples, uint64_t bytes, uint32_t count = 0) {
    b.samples = samples;
    b.samplesBytes = bytes;
    b.sampleCount = count;
    return b;
}

}  // namespace oxmtest

#endif
