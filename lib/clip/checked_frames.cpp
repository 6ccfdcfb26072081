// OxmFile_ReadFrame and OxmFile_WriteFrame: one frame moved by the clip's own
// ReadData and WriteData, once every buffer has been checked, with woven
// pictures and bare samples made in the pool's chunks on the way.
#include "OxmFile.h"
#include "base/last_error.h"
#include "clip/frame_buffers.h"

namespace {

// Checks, shapes and chunks for one frame; false, having recorded why, when
// anything is wrong before a byte moves.
bool prepare(const char* call, OxmFile& clip, uint32_t frame, OxmFrameBuffers* buffers, oxm::Transfer direction,
             oxm::FrameShape* shape, oxm::FrameChunks* chunks) {
    if (buffers != nullptr && buffers->size >= sizeof(OxmFrameBuffers)) buffers->done = 0;
    if (!oxm::describeFrame(clip, frame, shape)) return false;
    oxm::Failure why = oxm::checkFrameBuffers(*shape, buffers, direction);
    if (!why.failed()) why = oxm::prepareChunks(*shape, *buffers, direction, chunks);
    if (why.failed()) {
        oxm::recordFailure(call, nullptr, why);
        return false;
    }
    return true;
}

}  // namespace

bool OxmFile_ReadFrame(OxmFile& clip, uint32_t frame, OxmFrameBuffers* buffers) {
    static constexpr const char* kCall = "OxmFile_ReadFrame";
    oxm::PublicCall call(kCall);
    oxm::FrameShape shape;
    oxm::FrameChunks chunks;
    if (!prepare(kCall, clip, frame, buffers, oxm::Transfer::Read, &shape, &chunks)) return false;
    bool done[oxm::kFrameRoles] = {};
    void* const* role = chunks.role;
    clip.ReadData(frame, role[0], &done[0], role[1], &done[1], role[2], &done[2], role[3], &done[3], role[4], &done[4]);
    oxm::Failure why;
    const uint32_t bits = oxm::finishRead(shape, chunks, done, frame, buffers, &why);
    if (why.failed()) oxm::recordFailure(kCall, nullptr, why);
    return bits == oxm::askedBits(chunks);
}

bool OxmFile_WriteFrame(OxmFile& clip, uint32_t frame, OxmFrameBuffers* buffers) {
    static constexpr const char* kCall = "OxmFile_WriteFrame";
    oxm::PublicCall call(kCall);
    oxm::FrameShape shape;
    oxm::FrameChunks chunks;
    if (!prepare(kCall, clip, frame, buffers, oxm::Transfer::Write, &shape, &chunks)) return false;
    bool done[oxm::kFrameRoles] = {};
    void* const* role = chunks.role;
    clip.WriteData(frame, role[0], &done[0], role[1], &done[1], role[2], &done[2], role[3], &done[3], role[4],
                   &done[4]);
    buffers->done = oxm::writtenBits(chunks, done);
    return buffers->done == oxm::askedBits(chunks);
}
