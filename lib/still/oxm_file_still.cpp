// The still's answers as a one-frame clip, and its frame read.
#include "still/oxm_file_still.h"

#include <cstring>
#include <new>

#include "base/failure.h"
#include "still/still_convert.h"
#include "still/still_messages.h"

namespace {

void setFlag(bool* flag, bool value) {
    if (flag != nullptr) *flag = value;
}

// Why a frame read left a buffer it was given unfilled: the first such
// buffer in the read's order (the picture's with the load's reason), or no
// failure when every one was filled.
oxm::Failure firstUnfilled(bool video1, bool pictureHeld, const oxm::Failure& load, bool video2, bool key1,
                           bool keyHeld, bool key2, bool audio) {
    if (video1 && !pictureHeld) {
        oxm::Failure failure = load.failed() ? load : oxm::makeFailure(OXMLIB_ERROR_DAMAGED, 0, "no picture");
        oxm::prefixFailure(failure, "the picture could not be loaded");
        return failure;
    }
    if (video2) return oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a still has one field only");
    if (key1 && !keyHeld) return oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the image has no alpha, so no key");
    if (key2) return oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a still has one key field only");
    if (audio) return oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a still has no sound");
    return oxm::Failure{};
}

}  // namespace

namespace {

std::unique_ptr<oxm::kit::Source> openFile(const char* path, const void*, oxm::Failure* result) {
    return oxm::kit::openFileSource(path, result);
}

}  // namespace

OxmFile_Still::OxmFile_Still(const char* path, oxm::StillBudget* budget)
    : OxmFile_Still(path, openFile, nullptr, budget) {}

OxmFile_Still::OxmFile_Still(const char* path, SourceOpener opener, const void* context, oxm::StillBudget* budget)
    : OxmFile(), openSource(opener), openerContext(context), budget(budget) {
    // A missing path is kept as an empty name, which no load can open.
    const char* name = path != nullptr ? path : "";
    const size_t length = std::strlen(name);
    imagePath.reset(new (std::nothrow) char[length + 1]);
    if (!imagePath) throw oxm::kMsgNoFilenameMemory;
    std::memcpy(imagePath.get(), name, length + 1);
}

// The budget lets go of the still first, so that it asks nothing of it any
// more; then the pool buffers go back, then the path copy, as the members
// unwind.
OxmFile_Still::~OxmFile_Still() {
    if (budget != nullptr) budget->release(this);
}

bool OxmFile_Still::tryGiveUp() {
    if (!pictureLock.tryEnter()) return false;
    GiveUpPicture();
    pictureLock.leave();
    return true;
}

void OxmFile_Still::GiveUpPicture() {
    picture.reset();
    alphaPlane.reset();
    pixelFormat = oxm::StillPixelFormat::None;
    imageLoaded = false;
}

uint64_t OxmFile_Still::PictureBytes() const {
    if (picture.empty()) return 0;
    const uint64_t pixels = uint64_t(imageWidth) * imageHeight;  // both within kMaxStillSide
    const uint64_t bits = oxm::indexedBits(pixelFormat);
    switch (pixelFormat) {
        case oxm::StillPixelFormat::Uyvy: return pixels * 2 + (alphaPlane.empty() ? 0 : pixels);
        case oxm::StillPixelFormat::JpegGrey: return pixels;
        case oxm::StillPixelFormat::JpegYCbCr: return pixels * 3;
        default: return bits != 0 ? oxm::kit::lineBytes(imageWidth, bits) * imageHeight : 0;
    }
}

double OxmFile_Still::GetFramesPerSecond() { return 1.0; }

void OxmFile_Still::LoadHeaderOnce() {
    if (headerLoaded) return;
    // Out of memory is a header that cannot be read, never std::bad_alloc.
    try {
        LoadHeader();
    } catch (const std::bad_alloc&) {
        oxm::recordFailure("OxmFile_Still", imagePath.get(),
                           oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "out of memory reading the header"));
        throw oxm::kMsgStillCannotReadHeader;
    }
}

void OxmFile_Still::GetRAWVideoDataResolution(uint32_t& width, uint32_t& lines) {
    LoadHeaderOnce();
    width = imageWidth;
    lines = imageHeight;
}

void OxmFile_Still::GetRAWMaxAudioSampleSize(uint32_t& bytes) { bytes = 0; }

void OxmFile_Still::ReadData(uint32_t /*frame: every frame is the one picture*/,
                             void* video1, bool* video1Done, void* video2, bool* video2Done,
                             void* key1, bool* key1Done, void* key2, bool* key2Done,
                             void* audio, bool* audioDone) {
    ReadHeldPicture(video1, video1Done, video2, video2Done, key1, key1Done, key2, key2Done, audio, audioDone);
    // A read that had to pass over stills being read left the budget
    // over; with this still's lock let go, it is held again.
    if (budget != nullptr) budget->trim();
}

void OxmFile_Still::ReadHeldPicture(void* video1, bool* video1Done, void* video2, bool* video2Done, void* key1,
                                    bool* key1Done, void* key2, bool* key2Done, void* audio, bool* audioDone) {
    oxm::platform::LockGuard guard(pictureLock);
    bool loaded = true;
    if (!imageLoaded) {
        try {
            loaded = LoadImage(&loadFailure);
        } catch (const std::bad_alloc&) {
            loaded = false;  // out of memory is a failed load
            loadFailure = oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "out of memory loading the picture");
        }
        if (budget != nullptr && PictureBytes() != 0) budget->admit(this, PictureBytes());
    } else if (budget != nullptr) {
        budget->touch(this);
    }
    const bool pictureHeld = loaded && pixelFormat != oxm::StillPixelFormat::None && !picture.empty();
    const bool keyHeld = loaded && !alphaPlane.empty();
    if (video1 != nullptr && pictureHeld) DeliverPicture(static_cast<uint8_t*>(video1));
    if (key1 != nullptr && keyHeld) {
        std::memcpy(key1, alphaPlane.get(), static_cast<size_t>(imageWidth) * imageHeight);
    }
    const oxm::Failure why = firstUnfilled(video1 != nullptr, pictureHeld, loadFailure, video2 != nullptr,
                                           key1 != nullptr, keyHeld, key2 != nullptr, audio != nullptr);
    if (why.failed()) oxm::recordFailure("OxmFile::ReadData", imagePath.get(), why);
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
    LoadHeaderOnce();
    return hasAlpha;
}

bool OxmFile_Still::IsFielded() { return false; }
bool OxmFile_Still::ReadAudioSamples_32(int64_t, uint32_t, unsigned char*) { return false; }
bool OxmFile_Still::ReadAudioSamples_16(int64_t, uint32_t, unsigned char*) { return false; }
bool OxmFile_Still::WriteAudioSamples_32(int64_t, uint32_t, const unsigned char*) { return false; }
bool OxmFile_Still::WriteAudioSamples_16(int64_t, uint32_t, const unsigned char*) { return false; }
uint64_t OxmFile_Still::GetNoFrames(OxmHandle) { return 1; }
