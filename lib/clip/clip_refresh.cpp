// OxmFile_Refresh: a clip that another writer grows. The header and stream
// table are read again and must be those the clip was opened with (else the
// file is no longer this clip); then the frames are counted anew and the
// cadence taken from the chunk headers now there. Nothing the object holds
// changes unless all of that succeeds.
#include <cstring>
#include <memory>
#include <new>

#include "OxmFile.h"
#include "base/last_error.h"
#include "clip/clip_header.h"
#include "clip/clip_share.h"
#include "file_io.h"

namespace oxm {

// Runs a refresh on one clip: the identity check, the new frame count and the cadence, then the
// commit to the clip's fields.
struct ClipRefresh {
    static Failure run(OxmFile& clip) {
        // Only a fielded clip has frame records to count; a still has nothing that could grow.
        if (!clip.IsFielded()) return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a still does not grow");
        if (clip.share == nullptr) return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the clip has no file");
        const ClipShare& share = *clip.share;
        // The identity check comes first, so frames are never counted with a header the file no
        // longer has.
        Failure why = sameClip(clip.unalignedHandle, share);
        if (why.failed()) return why;
        uint64_t size = 0, frames = 0;
        if (!platform::fileSize(clip.unalignedHandle, &size)) {
            return systemFailure(platform::lastSystemError(), "asking the file's size");
        }
        // A file shorter than dataStart, or records of no size, count as zero frames rather than
        // as a failure.
        if (!countFrames(size, share.header.dataStart, share.header.frameRecordSize, &frames)) frames = 0;
        // countFrames counts in 64 bits but a clip numbers frames in 32, so at most 4294967295
        // records are accepted and the cast in the commit cannot truncate.
        if (frames > kMaxFrameRecords) {
            return makeFailure(OXMLIB_ERROR_UNSUPPORTED, 0, "the file holds %llu frame records, more than a clip can number",
                               static_cast<unsigned long long>(frames));
        }
        // The cadence is read into a local, so a failed read leaves audioSamples as it was.
        uint32_t cadence[kCadenceLength] = {};
        // Cadence headers are read only for a clip with sound; `frames` limits how many of the
        // first five are read.
        if (clip.audio.present && !readCadence(clip.unalignedHandle, clip.audio.stride, clip.audio.offset, frames,
                                               clip.framesPerSecond, cadence, &why)) {
            return why;
        }
        clip.frameCount = static_cast<uint32_t>(frames);
        if (clip.audio.present) std::memcpy(clip.audioSamples, cadence, sizeof cadence);
        return Failure{};
    }

private:
    // The file still starts with the header and table the clip was opened with.
    static Failure sameClip(OxmHandle file, const ClipShare& share) {
        // A whole header's bytes are asked for; a short file returns fewer, and readFileHeader
        // turns that into DAMAGED or NOT_A_CLIP.
        unsigned char raw[kFileHeaderSize];
        uint32_t got = 0;
        if (!platform::readAt(file, 0, raw, sizeof raw, &got)) {
            return systemFailure(platform::lastSystemError(), "reading the file header");
        }
        FileHeader header{};
        Failure why = readFileHeader(raw, got, &header);
        if (why.failed()) return why;
        uint64_t tableEnd = 0;
        why = streamTableEnd(header, &tableEnd);
        if (why.failed()) return why;
        const FileHeader& h = share.header;
        // Magic and version were already checked by readFileHeader; these three fields fix where
        // every chunk lies.
        const bool sameHeader = header.dataStart == h.dataStart && header.streamCount == h.streamCount &&
                                header.frameRecordSize == h.frameRecordSize;
        if (!sameHeader) return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the file is no longer the clip it was");
        // streamTableEnd bounded the table to 32 bits, so this cast keeps every byte.
        const uint32_t tableBytes = static_cast<uint32_t>(tableEnd - kFileHeaderSize);
        std::unique_ptr<unsigned char[]> table(new (std::nothrow) unsigned char[tableBytes]);
        if (!table) return makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for a table of %u streams", share.streamCount);
        if (!platform::readAt(file, kFileHeaderSize, table.get(), tableBytes, &got)) {
            return systemFailure(platform::lastSystemError(), "reading the stream table");
        }
        if (got != tableBytes) return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the stream table is cut short");
        // Each held descriptor is encoded back to file form and compared byte for byte, so a
        // change in any encoded byte makes the file another clip.
        for (uint32_t i = 0; i < share.streamCount; ++i) {
            unsigned char held[kDescriptorSize];
            encodeDescriptor(share.streamTable[i], held);
            if (std::memcmp(held, table.get() + uint64_t{i} * kDescriptorSize, kDescriptorSize) != 0) {
                return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the file is no longer the clip it was");
            }
        }
        return Failure{};
    }
};

}  // namespace oxm

bool OxmFile_Refresh(OxmFile& clip) {
    static constexpr const char* kCall = "OxmFile_Refresh";
    oxm::PublicCall call(kCall);
    // A failure is recorded under this call's name with no clip name attached.
    const oxm::Failure why = oxm::ClipRefresh::run(clip);
    if (!why.failed()) return true;
    oxm::recordFailure(kCall, nullptr, why);
    return false;
}
