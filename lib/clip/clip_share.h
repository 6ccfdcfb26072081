// What a clip object and its copies hold together: the file header, the
// descriptor table, the name it was opened by and, for clips opened by name,
// its files (one where the system lets one handle serve every transfer).
// The last holder to let go closes the files, so copies and
// their sources may be destroyed in any order, and on any thread.
#ifndef OXMLIB2_CLIP_SHARE_H
#define OXMLIB2_CLIP_SHARE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "OxmFile.h"
#include "base/failure.h"
#include "clip/clip_format.h"
#include "clip/read_ahead.h"
#include "file_io.h"

namespace oxm {

struct ClipShare {
    ClipShare() = default;
    ClipShare(const ClipShare&) = delete;
    ClipShare& operator=(const ClipShare&) = delete;

    std::atomic<uint32_t> holders{1};
    std::string name;               // empty for a clip made from a caller's handle
    platform::File ownedUnaligned;  // not open for a clip made from a caller's handle
    platform::File ownedStream;     // not open where ownedUnaligned serves as the stream too
    FileHeader header{};
    std::unique_ptr<StreamDescriptor[]> streamTable;
    uint32_t streamCount = 0;
    // Bit k: the sound chunk header of frame k, one of those that give the
    // cadence, breaks the format, so frames k, k + 5, ... hold no samples
    // and sample transfers refuse to run across them. A refresh through one
    // copy may set it while another copy reads it on its own thread.
    std::atomic<uint32_t> brokenSound{0};
    FrameLanes lanes;  // each holder's chunk queue and read-ahead
    bool readOnly = false;  // opened with OXMLIB_OPEN_READ: the file is never changed
};

ClipShare* holdShare(ClipShare* share);
void releaseShare(ClipShare* share);

// True, having recorded why under `call`, when the clip was opened for
// reading only: the write it refuses must touch nothing.
bool refusesWrites(const ClipShare* share, const char* call);

// The cadence from the chunk headers of the first (up to) five of `frames`
// records of the sound stream at `offset` every `stride` bytes; the rest
// shared out from the five-frame total of the rate. A header that breaks
// the format gives its frame 0 samples and its bit in `*broken`.
bool readCadence(OxmHandle file, uint32_t stride, uint32_t offset, uint32_t chunkSize, uint64_t frames,
                 double framesPerSecond, uint32_t cadence[kCadenceLength], uint32_t* broken, Failure* why);

}  // namespace oxm

#endif
