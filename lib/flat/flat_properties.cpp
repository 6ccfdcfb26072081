// Property calls of the flat interface: answered from what the entry noted
// when the clip was opened, except the rate, which the clip gives each time.
// An out-parameter that is not given is not written.
#include "OxmFile.h"
#include "clip/clip_format.h"
#include "flat/flat_call.h"

namespace {

template <typename T>
void store(T* out, T value) {
    if (out != nullptr) *out = value;
}

}  // namespace

bool GetOxmResolution(const char* fileName, int32_t* width, int32_t* height) {
    return oxm::onEntry("GetOxmResolution", fileName, false, [&](oxm::OpenFileEntry& entry) {
        store(width, static_cast<int32_t>(entry.videoWidth));
        store(height, static_cast<int32_t>(entry.videoHeight));
        return true;
    });
}

bool GetOxmProperties(const char* fileName, bool* hasVideo, uint32_t* width, uint32_t* height,
                      double* framesPerSecond, bool* fielded, bool* hasKey, bool* hasAudio, uint32_t* sampleRate) {
    return oxm::onEntry("GetOxmProperties", fileName, false, [&](oxm::OpenFileEntry& entry) {
        store(width, entry.videoWidth);
        store(height, entry.videoHeight);
        store(hasVideo, entry.hasVideo);
        store(hasKey, entry.hasAlpha);
        store(hasAudio, entry.hasAudio);
        store(fielded, entry.fielded);
        store(sampleRate, entry.hasAudio ? oxm::kSampleRate : 0u);
        store(framesPerSecond, entry.clip->GetFramesPerSecond());
        return true;
    });
}
