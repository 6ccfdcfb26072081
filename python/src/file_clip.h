// A clip file opened through the library's clip object, shared by the
// threads that use one Python Clip.
//
// The clip object is not safe for concurrent use (its calls share its
// staging buffer and cached counts), so every call on it runs under this
// object's lock: threads that share one Clip take turns, threads with Clips
// of their own (also of the same file) run in parallel.
// No call here needs the GIL; callers release it.
#ifndef OXMLIB2_PYTHON_FILE_CLIP_H
#define OXMLIB2_PYTHON_FILE_CLIP_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "OxmFile.h"
#include "frame_record.h"

namespace oxmpy {

class FileClip {
public:
    // Throws LibraryError when the file cannot be opened as a clip.
    FileClip(const std::string& name, bool writable);

    const ClipShape& shape() const { return shape_; }
    // Where the blocks of this clip's frames go back to when Python lets go.
    const std::shared_ptr<BlockRecycler>& recycler() const { return recycler_; }
    double fieldRate() const { return fieldRate_; }
    // The samples of the five frames of the audio cadence (zeros without audio).
    const uint32_t* cadence() const { return cadence_; }

    uint64_t frames();
    uint64_t samples();

    // Frame `frame` whole, straight from the file into a fresh block.
    FrameBlock read(uint32_t frame);
    // The parts given (null: not read) into the caller's buffers: `direct`
    // ones hold a whole chunk at a page-aligned address and are read into
    // straight; the others get the part's data from the clip's own buffer
    // (audio: `audioRoom` samples at most). Returns the frame's samples.
    uint32_t readInto(uint32_t frame, void* const parts[kRoleCount], const bool direct[kRoleCount],
                      uint64_t audioRoom);
    // The clip's format now (its frames and samples grow with writes).
    OxmClipFormat format();
    // Frame `frame`'s two fields woven into `rows` rows `stride` bytes apart
    // (the key fields when `key`), each field's lines where the field order
    // puts them.
    void readWoven(uint32_t frame, bool key, void* rows, uint64_t stride);
    // `count` samples from `first` into `out`: 8 bytes a sample (bits 32) or 4.
    void readAudio(int64_t first, uint32_t count, int bits, void* out);
    // The given parts (null: left alone), each one whole chunk of its role.
    void write(uint32_t frame, const void* const parts[kRoleCount]);
    // `count` samples of two 32-bit values from `first`, across frames.
    void writeAudio(int64_t first, uint32_t count, const int32_t* samples);

private:
    void checkShape(const ClipRoles& roles);
    uint32_t readParts(uint32_t frame, const bool asked[kRoleCount], void* const at[kRoleCount], uint64_t audioRoom);
    // A sample transfer under the lock; errors say the samples were not
    // `done` ("read", "written") in full, with the library's reason.
    template <typename Call>
    void sampleCall(int64_t first, uint32_t count, const char* done, Call call);

    std::string name_;
    ClipShape shape_;
    FrameLayout layout_;
    std::shared_ptr<BlockRecycler> recycler_;
    double fieldRate_ = 0;
    uint32_t cadence_[5] = {};
    std::mutex lock_;  // one call on file_ at a time
    AlignedBlock staging_;  // readInto's buffer for parts not read straight, made at its first use
    std::unique_ptr<OxmFile> file_;
};

}  // namespace oxmpy

#endif
