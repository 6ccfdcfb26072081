// Whole-frame calls of the flat interface: read, write, cut, count.
#include "OxmFile.h"
#include "flat/flat_call.h"

namespace {

constexpr int kFrameBuffers = 5;  // video 1, video 2, key 1, key 2, audio

// A buffer that was not given does not count against the call.
bool everyGivenBufferDone(const void* const (&buffers)[kFrameBuffers], const bool (&done)[kFrameBuffers]) {
    for (int i = 0; i < kFrameBuffers; ++i) {
        if (buffers[i] != nullptr && !done[i]) return false;
    }
    return true;
}

}  // namespace

bool ReadOxmFile(const char* fileName, uint32_t frame, void* video1, void* video2, void* key1, void* key2,
                 void* audio, bool /*reserved*/) {
    return oxm::onEntry("ReadOxmFile", fileName, false, [&](oxm::OpenFileEntry& entry) {
        bool done[kFrameBuffers] = {};
        entry.clip->ReadData(frame, video1, &done[0], video2, &done[1], key1, &done[2], key2, &done[3], audio,
                             &done[4]);
        return everyGivenBufferDone({video1, video2, key1, key2, audio}, done);
    });
}

bool WriteOxmFile(const char* fileName, uint32_t frame, const void* video1, const void* video2, const void* key1,
                  const void* key2, const void* audio, bool /*reserved*/) {
    return oxm::onEntry("WriteOxmFile", fileName, false, [&](oxm::OpenFileEntry& entry) {
        bool done[kFrameBuffers] = {};
        entry.clip->WriteData(frame, video1, &done[0], video2, &done[1], key1, &done[2], key2, &done[3], audio,
                              &done[4]);
        return everyGivenBufferDone({video1, video2, key1, key2, audio}, done);
    });
}

bool CutOxmFile(const char* fileName, uint32_t framesToKeep) {
    // The entry's cached properties stay as they were opened.
    return oxm::onEntry("CutOxmFile", fileName, false,
                        [&](oxm::OpenFileEntry& entry) { return entry.clip->CutOxm(framesToKeep); });
}

uint32_t ReadOxmNumberOfFrames(const char* fileName) {
    return oxm::onEntry("ReadOxmNumberOfFrames", fileName, uint32_t{0}, [](oxm::OpenFileEntry& entry) {
        return static_cast<uint32_t>(entry.clip->GetNoFrames(OXM_NO_HANDLE));
    });
}
