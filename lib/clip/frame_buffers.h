// One frame's buffers as a caller gives them (OxmFrameBuffers) against what
// the clip holds: every size checked before anything moves, the whole chunks
// that the clip's frame transfers take (the caller's own fields where given,
// else scratch from the pool), and the woven pictures and bare samples made
// from them or into them. The checked read, the checked write and reads in
// flight all go through here, so that they judge a buffer alike.
#ifndef OXMLIB2_CLIP_FRAME_BUFFERS_H
#define OXMLIB2_CLIP_FRAME_BUFFERS_H

#include <cstddef>
#include <cstdint>

#include "OxmFile.h"
#include "base/failure.h"
#include "base/pool_buffer.h"
#include "clip/clip_failure.h"

namespace oxm {

constexpr int kFrameRoles = 5;  // video field 1, video field 2, key field 1, key field 2, sound
constexpr uint32_t kSoundDone = 16;

// What a clip holds in one frame.
struct FrameShape {
    OxmClipLayout layout;
    OXMLIB_FIELD_ORDER order;  // PROGRESSIVE for a still: its picture is one field
    uint32_t cadenceSamples;   // the frame's samples by the cadence; 0 without sound
};

// The shape of frame `frame` of `clip`; false, having recorded why, when the
// clip cannot say (a still that cannot be read).
bool describeFrame(OxmFile& clip, uint32_t frame, FrameShape* shape);

// Every check of `buffers` against `shape`: the structure's size, a buffer
// for a stream the clip lacks, a buffer too small or a stride too short, a
// field and a woven picture for the same stream, and for writing a sample
// count other than the cadence's. ARGUMENT, with what is wrong.
Failure checkFrameBuffers(const FrameShape& shape, const OxmFrameBuffers* buffers, Transfer direction);

// The chunk buffers of one frame transfer, in the clip's role order (video
// field 1, video field 2, key field 1, key field 2, sound); null for a role
// not moved. Scratch chunks go back to the pool with the object.
struct FrameChunks {
    void* role[kFrameRoles] = {};
    PoolBuffer scratch[kFrameRoles];
};

// Chunks for checked `buffers`: the caller's fields as they are, scratch for
// woven pictures and sound. Writing also fills the scratch: the fields
// taken apart from the woven pictures, the sound chunk's header built before
// its samples. NO_MEMORY when the pool has no room.
Failure prepareChunks(const FrameShape& shape, const OxmFrameBuffers& buffers, Transfer direction,
                      FrameChunks* chunks);

// After a read that filled the chunks `done` says: the woven pictures made
// and the samples handed over, `buffers->done` and `sampleCount` set. A sound
// chunk whose header breaks the format is not handed over: `why` says so.
// Returns the `done` bits.
uint32_t finishRead(const FrameShape& shape, const FrameChunks& chunks, const bool (&done)[kFrameRoles],
                    uint32_t frame, OxmFrameBuffers* buffers, Failure* why);

// The `done` bits of a write.
uint32_t writtenBits(const FrameChunks& chunks, const bool (&done)[kFrameRoles]);

// The bits of every chunk a transfer of `chunks` moves.
uint32_t askedBits(const FrameChunks& chunks);

// The lines of `fieldCount` fields (each `linesPerField` lines of `rowBytes`,
// back to back) woven into the rows of a picture, or the picture's rows
// taken apart into them: field f's line n goes to the raster row the order
// gives it (a progressive picture is one field, in order). A null field is
// passed over.
void weaveFields(const uint8_t* const* fields, uint32_t fieldCount, uint32_t linesPerField, uint32_t rowBytes,
                 OXMLIB_FIELD_ORDER order, uint8_t* picture, uint64_t stride);
void unweaveFields(const uint8_t* picture, uint64_t stride, uint32_t fieldCount, uint32_t linesPerField,
                   uint32_t rowBytes, OXMLIB_FIELD_ORDER order, uint8_t* const* fields);

}  // namespace oxm

#endif
