// The one reading of a sound chunk's 16-byte header: how many samples follow
// it and where they start, or why the header cannot be a sound chunk's. Plain
// bytes in, plain numbers out, so that clip objects, the sample transfers and
// callers that read the file themselves judge a header alike.
#ifndef OXMLIB2_CLIP_AUDIO_CHUNK_HEADER_H
#define OXMLIB2_CLIP_AUDIO_CHUNK_HEADER_H

#include <cstdint>

#include "base/failure.h"
#include "clip/clip_format.h"

namespace oxm {

struct AudioChunkContents {
    uint32_t samples = 0;                       // sample pairs after the header
    uint32_t firstSampleOffset = kAudioHeaderSize;  // from the start of the chunk
};

// Reads the header at the start of a chunk of `chunkBytes` bytes (header
// included). A header of zeros is sound not yet laid: 0 samples. DAMAGED for
// a tag other than the format's, a negative count, a count that is not whole
// samples, or more samples than the chunk holds.
Failure parseAudioChunkHeader(const unsigned char header[kAudioHeaderSize], uint64_t chunkBytes,
                              AudioChunkContents* contents);

// The header of a chunk that holds `samples` sample pairs.
void buildAudioChunkHeader(uint32_t samples, unsigned char header[kAudioHeaderSize]);

}  // namespace oxm

#endif
