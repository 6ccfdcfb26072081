// The clip object: opening, copies and release, the frame count and the
// simple queries.
#include <cstring>
#include <initializer_list>
#include <new>

#include "OxmFile.h"
#include "clip/clip_format.h"
#include "clip/clip_share.h"
#include "clip/messages.h"
#include "file_io.h"

using oxm::ClipShare;
namespace platform = oxm::platform;

namespace {

constexpr uint32_t kBufferedFlags = platform::kAttributeNormal | platform::kSequentialScan;
constexpr uint32_t kUnbufferedFlags = platform::kNoBuffering | platform::kSequentialScan | platform::kAttributeNormal;
constexpr uint32_t kReadWrite = platform::kGenericRead | platform::kGenericWrite;
constexpr uint32_t kShareBoth = platform::kShareRead | platform::kShareWrite;

struct OpenTry {
    uint32_t access;
    uint32_t share;
    uint32_t flags;
};

// The streaming handle: unbuffered where the file system allows it, writable
// where the file allows it, in this order of preference.
constexpr OpenTry kStreamTries[] = {
    {kReadWrite, kShareBoth, kUnbufferedFlags},
    {kReadWrite, platform::kShareNone, kUnbufferedFlags},
    {kReadWrite, platform::kShareNone, platform::kAttributeNormal},
    {platform::kGenericRead, kShareBoth, kUnbufferedFlags},
    {platform::kGenericRead, platform::kShareNone, kUnbufferedFlags},
    {platform::kGenericRead, platform::kShareNone, platform::kAttributeNormal},
};

}  // namespace

OxmFile::OxmFile() { Initialise(); }

OxmFile::OxmFile(OxmHandle handle) {
    Initialise();
    ownsHandles = false;
    share = new (std::nothrow) ClipShare(false);
    if (share == nullptr || !OpenFile(handle)) {
        Free();
        throw oxm::kMsgCouldNotOpen;
    }
    streamHandle = handle;
    unalignedHandle = handle;
    share->streamHandle = handle;
    share->unalignedHandle = handle;
}

OxmFile::OxmFile(const char* fileName) {
    Initialise();
    ownsHandles = true;
    share = new (std::nothrow) ClipShare(true);
    if (share == nullptr) {
        Free();
        throw oxm::kMsgCouldNotOpenUnaligned;
    }
    unalignedHandle = platform::openFile(fileName, kReadWrite, kShareBoth, platform::Disposition::OpenAlways,
                                         kBufferedFlags).release();
    if (unalignedHandle == OXM_NO_HANDLE) {
        unalignedHandle = platform::openFile(fileName, platform::kGenericRead, platform::kShareRead,
                                             platform::Disposition::OpenAlways, kBufferedFlags).release();
    }
    if (unalignedHandle == OXM_NO_HANDLE) {
        Free();
        throw oxm::kMsgCouldNotOpenUnaligned;
    }
    share->unalignedHandle = unalignedHandle;
    if (!OpenFile(unalignedHandle)) {
        Free();
        throw oxm::kMsgCouldNotOpen;
    }
    for (const OpenTry& t : kStreamTries) {
        streamHandle =
            platform::openFile(fileName, t.access, t.share, platform::Disposition::OpenExisting, t.flags).release();
        if (streamHandle != OXM_NO_HANDLE) break;
    }
    if (streamHandle == OXM_NO_HANDLE) {
        Free();
        throw oxm::kMsgCouldNotOpenStreaming;
    }
    share->streamHandle = streamHandle;
}

OxmFile::OxmFile(const OxmFile& other)
    : streamHandle(other.streamHandle),
      unalignedHandle(other.unalignedHandle),
      ownsHandles(other.ownsHandles),
      sectorSize(other.sectorSize),
      share(oxm::holdShare(other.share)),
      frameCount(other.frameCount),
      videoField1(other.videoField1),
      videoField2(other.videoField2),
      keyField1(other.keyField1),
      keyField2(other.keyField2),
      audio(other.audio),
      framesPerSecond(other.framesPerSecond) {
    std::memcpy(audioSamples, other.audioSamples, sizeof audioSamples);
}

OxmFile& OxmFile::operator=(const OxmFile& other) {
    if (this == &other) return *this;
    ClipShare* held = oxm::holdShare(other.share);
    Free();
    streamHandle = other.streamHandle;
    unalignedHandle = other.unalignedHandle;
    ownsHandles = other.ownsHandles;
    sectorSize = other.sectorSize;
    share = held;
    frameCount = other.frameCount;
    std::memcpy(audioSamples, other.audioSamples, sizeof audioSamples);
    videoField1 = other.videoField1;
    videoField2 = other.videoField2;
    keyField1 = other.keyField1;
    keyField2 = other.keyField2;
    audio = other.audio;
    framesPerSecond = other.framesPerSecond;
    return *this;
}

OxmFile::~OxmFile() { Free(); }

void OxmFile::Initialise() {
    streamHandle = OXM_NO_HANDLE;
    unalignedHandle = OXM_NO_HANDLE;
    ownsHandles = false;
    sectorSize = 0;
    share = nullptr;
    frameCount = oxm::kUnknownCount;
    std::memset(audioSamples, 0, sizeof audioSamples);
    videoField1 = videoField2 = keyField1 = keyField2 = audio = StreamSlot{};
    framesPerSecond = oxm::kDefaultRate;
}

void OxmFile::Free() {
    // The share closes owned handles when its last holder lets go.
    oxm::releaseShare(share);
    share = nullptr;
    streamHandle = OXM_NO_HANDLE;
    unalignedHandle = OXM_NO_HANDLE;
}

bool OxmFile::OpenFile(OxmHandle handle) {
    frameCount = oxm::kUnknownCount;
    if (share == nullptr) return false;

    unsigned char raw[oxm::kFileHeaderSize];
    uint32_t got = 0;
    if (!platform::readAt(handle, 0, raw, sizeof raw, &got) || got != sizeof raw) return false;
    share->header = oxm::decodeFileHeader(raw);
    const oxm::FileHeader& h = share->header;
    if (!oxm::headerIsReadable(h)) return false;

    // The table must lie within the file: a count that claims more cannot be
    // read whole, and refusing it first keeps a hostile count from sizing an
    // allocation.
    const uint32_t count = static_cast<uint32_t>(h.streamCount);
    uint64_t tableBytes = 0, size = 0;
    if (!oxm::checkedMultiply(count, oxm::kDescriptorSize, &tableBytes) || !platform::fileSize(handle, &size) ||
        oxm::kFileHeaderSize + tableBytes > size || tableBytes > UINT32_MAX) {
        return false;
    }
    std::unique_ptr<unsigned char[]> rawTable(new (std::nothrow) unsigned char[tableBytes]);
    share->streamTable.reset(new (std::nothrow) oxm::StreamDescriptor[count]);
    if (!rawTable || !share->streamTable) return false;
    if (!platform::readAt(handle, oxm::kFileHeaderSize, rawTable.get(), static_cast<uint32_t>(tableBytes), &got) ||
        got != tableBytes) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        share->streamTable[i] = oxm::decodeDescriptor(rawTable.get() + uint64_t{i} * oxm::kDescriptorSize);
    }
    share->streamCount = count;

    sectorSize = oxm::kSectorSize;
    oxm::ClipLayout layout;
    if (!oxm::layOutStreams(h, share->streamTable.get(), count, &layout)) return false;
    framesPerSecond = layout.framesPerSecond;
    StreamSlot* slots[] = {&videoField1, &videoField2, &keyField1, &keyField2, &audio};
    for (size_t r = 0; r < static_cast<size_t>(oxm::Role::Count); ++r) {
        const oxm::RoleLayout& role = layout.roles[r];
        StreamSlot& slot = *slots[r];
        slot.present = role.present;
        slot.chunkSize = role.chunkSize;
        slot.offset = role.offset;
        slot.stride = h.frameRecordSize;
        const bool isAudio = r == static_cast<size_t>(oxm::Role::Audio);
        slot.width = isAudio ? role.chunkSize : oxm::kPictureWidth;
        slot.lines = isAudio ? oxm::kSampleRate : role.lines;
        if (!role.present) slot = StreamSlot{};
    }

    if (audio.present) {
        // The cadence: the first (up to) five records' chunk headers, the
        // rest shared out from the five-frame total.
        uint32_t known = static_cast<uint32_t>(GetNoFrames(handle));
        if (known > oxm::kCadenceLength) known = oxm::kCadenceLength;
        int32_t byteCounts[oxm::kCadenceLength] = {};
        for (uint32_t i = 0; i < known; ++i) {
            unsigned char rawAudio[oxm::kAudioHeaderSize];
            const uint64_t at = oxm::chunkPosition(audio.stride, i, audio.offset);
            if (!platform::readAt(handle, at, rawAudio, sizeof rawAudio, &got) || got != sizeof rawAudio) return false;
            byteCounts[i] = oxm::decodeAudioHeader(rawAudio).byteCount;
        }
        oxm::fillCadence(framesPerSecond, known, byteCounts, audioSamples);
    }
    return true;
}

void OxmFile::RaiseFrameCount(uint32_t frame) {
    const uint32_t covering = frame + 1;
    if (frameCount == oxm::kUnknownCount || covering > frameCount) frameCount = covering;
}

uint64_t OxmFile::GetNoFrames(OxmHandle handle) {
    if (frameCount != oxm::kUnknownCount) return frameCount;
    const OxmHandle file = handle == OXM_NO_HANDLE ? streamHandle : handle;
    uint64_t size = 0, frames = 0;
    if (share == nullptr || !platform::fileSize(file, &size) ||
        !oxm::countFrames(size, share->header.dataStart, share->header.frameRecordSize, &frames)) {
        return 0;
    }
    frameCount = static_cast<uint32_t>(frames);
    return frames;
}

double OxmFile::GetFramesPerSecond() { return framesPerSecond; }

bool OxmFile::IsFielded() { return true; }
bool OxmFile::HasVideoChannel() { return videoField1.present; }
bool OxmFile::HasAlphaChannel() { return keyField1.present; }
bool OxmFile::HasAudioChannel() { return audio.present; }

void OxmFile::GetRAWVideoDataResolution(uint32_t& width, uint32_t& lines) {
    for (const StreamSlot* slot : {&videoField1, &videoField2, &keyField1, &keyField2}) {
        if (slot->present) {
            width = slot->width;
            lines = slot->lines;
            return;
        }
    }
    width = 0;
    lines = 0;
}

void OxmFile::GetRAWMaxAudioSampleSize(uint32_t& bytes) {
    if (!audio.present) throw oxm::kMsgNoAudio;
    bytes = audio.width;
}
