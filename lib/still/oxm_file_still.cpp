// The still's answers as a one-frame clip, and its frame read.
#include "still/oxm_file_still.h"

#include <cstring>
#include <new>

#include "base/last_error.h"
#include "still/still_convert.h"
#include "still/still_messages.h"

namespace {

void setFlag(bool* flag, bool value) {
    if (flag != nullptr) *flag = value;
}

// Why a frame read left a buffer it was given unfilled: the first such
// buffer in the read's order, or null when every one was filled.
const char* firstUnfilled(bool video1, bool pictureHeld, bool video2, bool key1, bool keyHeld, bool key2,
                          bool audio) {
    if (video1 && !pictureHeld) return "the picture could not be loaded";
    if (video2) return "a still has one field only";
    if (key1 && !keyHeld) return "the image has no alpha, so no key";
    if (key2) return "a still has one key field only";
    if (audio) return "a still has no sound";
    return nullptr;
}

}  // namespace

OxmFile_Still::OxmFile_Still(const char* path) : OxmFile() {
    // A missing path is kept as an empty name, which no load can open.
    const char* name = path != nullptr ? path : "";
    const size_t length = std::strlen(name);
    imagePath.reset(new (std::nothrow) char[length + 1]);
    if (!imagePath) throw oxm::kMsgNoFilenameMemory;
    std::memcpy(imagePath.get(), name, length + 1);
}

// The pool buffers go back first, then the path copy, as the members unwind.
OxmFile_Still::~OxmFile_Still() = default;

double OxmFile_Still::GetFramesPerSecond() { return 1.0; }

void OxmFile_Still::GetRAWVideoDataResolution(uint32_t& width, uint32_t& lines) {
    if (!headerLoaded) {
        // Out of memory is a header that cannot be read, never std::bad_alloc.
        try {
            LoadHeader();
        } catch (const std::bad_alloc&) {
            throw oxm::kMsgStillCannotReadHeader;
        }
    }
    width = imageWidth;
    lines = imageHeight;
}

void OxmFile_Still::GetRAWMaxAudioSampleSize(uint32_t& bytes) { bytes = 0; }

void OxmFile_Still::ReadData(uint32_t /*frame: every frame is the one picture*/,
                             void* video1, bool* video1Done, void* video2, bool* video2Done,
                             void* key1, bool* key1Done, void* key2, bool* key2Done,
                             void* audio, bool* audioDone) {
    bool loaded = true;
    if (!imageLoaded) {
        try {
            loaded = LoadImage();
        } catch (const std::bad_alloc&) {
            loaded = false;  // out of memory is a failed load
        }
    }
    const bool pictureHeld = loaded && pixelFormat != oxm::StillPixelFormat::None && !picture.empty();
    const bool keyHeld = loaded && !alphaPlane.empty();
    if (video1 != nullptr && pictureHeld) DeliverPicture(static_cast<uint8_t*>(video1));
    if (key1 != nullptr && keyHeld) {
        std::memcpy(key1, alphaPlane.get(), static_cast<size_t>(imageWidth) * imageHeight);
    }
    // The reason goes with the cause the load noted, if this read loaded.
    if (const char* why = firstUnfilled(video1 != nullptr, pictureHeld, video2 != nullptr, key1 != nullptr, keyHeld,
                                        key2 != nullptr, audio != nullptr)) {
        oxm::setLastFailure("OxmFile::ReadData", imagePath.get(), why, 0);
    }
    setFlag(video1Done, video1 != nullptr && pictureHeld);
    setFlag(key1Done, key1 != nullptr && keyHeld);
    setFlag(video2Done, false);
    setFlag(key2Done, false);
    setFlag(audioDone, false);
}

void OxmFile_Still::DeliverPicture(uint8_t* video) const {
    oxm::deliverPicture(pixelFormat, picture.get(), imageWidth, imageHeight, paletteReads, video);
}

void OxmFile_Still::WriteData(uint32_t, const void*, bool* video1Done, const void*, bool* video2Done,
                              const void*, bool* key1Done, const void*, bool* key2Done, const void*,
                              bool* audioDone) {
    setFlag(video1Done, false);
    setFlag(video2Done, false);
    setFlag(key1Done, false);
    setFlag(key2Done, false);
    setFlag(audioDone, false);
}

void OxmFile_Still::ComputeFrameNumber(int64_t, uint32_t& frame, uint32_t& samplesInFrame, uint32_t& offset) {
    frame = 0;
    samplesInFrame = 0;
    offset = 0;
}

bool OxmFile_Still::CutOxm(uint32_t) { return false; }
uint64_t OxmFile_Still::GetNoSamples() { return 0; }
uint32_t OxmFile_Still::GetNoSamples(uint32_t) { return 0; }
bool OxmFile_Still::HasAudioChannel() { return false; }
bool OxmFile_Still::HasVideoChannel() { return true; }

bool OxmFile_Still::HasAlphaChannel() {
    if (!headerLoaded) {
        // Out of memory is a header that cannot be read, never std::bad_alloc.
        try {
            LoadHeader();
        } catch (const std::bad_alloc&) {
            throw oxm::kMsgStillCannotReadHeader;
        }
    }
    return hasAlpha;
}

bool OxmFile_Still::IsFielded() { return false; }
bool OxmFile_Still::ReadAudioSamples_32(int64_t, uint32_t, unsigned char*) { return false; }
bool OxmFile_Still::ReadAudioSamples_16(int64_t, uint32_t, unsigned char*) { return false; }
bool OxmFile_Still::WriteAudioSamples_32(int64_t, uint32_t, const unsigned char*) { return false; }
bool OxmFile_Still::WriteAudioSamples_16(int64_t, uint32_t, const unsigned char*) { return false; }
uint64_t OxmFile_Still::GetNoFrames(OxmHandle) { return 1; }
