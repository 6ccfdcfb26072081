// The clip object: opening, copies and release, the frame count and the
// simple queries.
#include <cstring>
#include <initializer_list>
#include <new>

#include "OxmFile.h"
#include "base/failure.h"
#include "base/last_error.h"
#include "clip/audio_chunk_header.h"
#include "clip/clip_format.h"
#include "clip/clip_header.h"
#include "clip/clip_share.h"
#include "clip/messages.h"
#include "file_io.h"
#include "file_probe.h"
#include "page_memory.h"
#include "system_errors.h"

using oxm::ClipShare;
namespace platform = oxm::platform;

namespace {

constexpr const char* kCallOpen = "OxmFile";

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
    oxm::PublicCall call(kCallOpen);
    Initialise();
    ownsHandles = false;
    share = new (std::nothrow) ClipShare;
    oxm::Failure why;
    if (share == nullptr) {
        why = oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for the clip");
    } else if (handle == OXM_NO_HANDLE) {
        why = oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no handle given");
    } else if (!OpenFile(handle, &why)) {
        oxm::prefixFailure(why, "the handle's file is no readable clip");
    }
    if (why.failed()) {
        oxm::recordFailure(kCallOpen, nullptr, why);
        Free();
        throw oxm::kMsgCouldNotOpen;
    }
    streamHandle = handle;
    unalignedHandle = handle;
}

OxmFile::OxmFile(const char* fileName) : OxmFile(fileName, OXMLIB_OPEN_READ_WRITE) {}

OxmFile::OxmFile(const char* fileName, OXMLIB_OPEN mode) {
    oxm::PublicCall call(kCallOpen);
    Initialise();
    ownsHandles = true;
    share = new (std::nothrow) ClipShare;
    bool named = share != nullptr && fileName != nullptr;
    if (named) {
        try {
            share->name = fileName;
        } catch (...) {
            named = false;
        }
    }
    oxm::Failure why;
    if (!named) {
        why = fileName == nullptr ? oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no file name given")
                                  : oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for the clip");
    } else if (mode != OXMLIB_OPEN_READ_WRITE && mode != OXMLIB_OPEN_READ) {
        why = oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "an open mode of %d", static_cast<int>(mode));
    }
    if (why.failed()) {
        oxm::recordFailure(kCallOpen, fileName, why);
        Free();
        throw oxm::kMsgCouldNotOpenUnaligned;
    }
    // Only ever an existing file: a name that names nothing is never made,
    // so its folder sees no file come and go. A file this process may not
    // write opens for reading either way; read-only, it lets other writers in.
    share->readOnly = mode == OXMLIB_OPEN_READ;
    if (!share->readOnly) {
        share->ownedUnaligned = platform::openFile(fileName, kReadWrite, kShareBoth, platform::Disposition::OpenExisting,
                                                   kBufferedFlags);
    }
    if (!share->ownedUnaligned.isOpen()) {
        share->ownedUnaligned =
            platform::openFile(fileName, platform::kGenericRead, share->readOnly ? kShareBoth : platform::kShareRead,
                               platform::Disposition::OpenExisting, kBufferedFlags);
    }
    unalignedHandle = share->ownedUnaligned.get();
    if (unalignedHandle == OXM_NO_HANDLE) {
        const platform::SystemError code = platform::lastSystemError();
        oxm::recordFailure(kCallOpen, fileName, oxm::systemFailure(code, "could not open the file"));
        Free();
        // A name missing from a folder that is there is a clip that is not
        // there; anything else kept the file from being opened at all.
        const bool missing = code == platform::noSuchFileCode() && platform::folderOfPathExists(fileName);
        throw missing ? oxm::kMsgCouldNotOpen : oxm::kMsgCouldNotOpenUnaligned;
    }
    if (!OpenFile(unalignedHandle, &why)) {
        oxm::prefixFailure(why, "not a readable clip");
        oxm::recordFailure(kCallOpen, fileName, why);
        Free();
        throw oxm::kMsgCouldNotOpen;
    }
    OpenStreamingHandle(fileName);
}

// Unbuffered where the file's direct-transfer alignment is met by every
// position and size the clip's frame transfers use (whole 512-byte sectors
// from dataStart on). On a device of larger sectors (4096 bytes) the handle
// stays unbuffered where the system allows reads around the sectors
// (frame_transfer.cpp reads the aligned span and writes through the buffered
// handle); otherwise, and for alignments beyond a page, which no staging
// buffer meets, the buffered tries, which take any position. Where the
// system lets one handle serve both ways, the clip keeps just the one: a
// server holding thousands of clips open spends one descriptor on each.
void OxmFile::OpenStreamingHandle(const char* fileName) {
    uint32_t alignment = 0;
    if (!platform::directAlignment(unalignedHandle, &alignment) || alignment == 0) alignment = oxm::kSectorSize;
    const oxm::FileHeader& h = share->header;
    const bool onSectors = h.dataStart % oxm::kSectorSize == 0 && h.frameRecordSize % oxm::kSectorSize == 0;
    const bool unbufferedFits =
        onSectors && (alignment <= oxm::kSectorSize ||
                      (alignment <= oxm::kLargeSectorSize && platform::directReadsBesideBufferedWrites()));
    // One handle serves: the one the header was read through, unbuffered
    // where that fits, else buffered as it is.
    if (platform::unbufferedTakesAnyTransfer()) {
        directAlignment = unbufferedFits && platform::makeUnbuffered(unalignedHandle) ? alignment : 0;
        streamHandle = unalignedHandle;
        return;
    }
    for (const OpenTry& t : kStreamTries) {
        const bool unbuffered = (t.flags & platform::kNoBuffering) != 0;
        if (unbuffered && !unbufferedFits) continue;
        if (share->readOnly && (t.access & platform::kGenericWrite) != 0) continue;
        // Read-only, other writers stay welcome.
        share->ownedStream = platform::openFile(fileName, t.access, share->readOnly ? kShareBoth : t.share,
                                                platform::Disposition::OpenExisting, t.flags);
        if (share->ownedStream.isOpen()) {
            directAlignment = unbuffered ? alignment : 0;
            break;
        }
    }
    streamHandle = share->ownedStream.get();
    if (streamHandle == OXM_NO_HANDLE) {
        oxm::recordFailure(kCallOpen, fileName,
                           oxm::systemFailure(platform::lastSystemError(), "could not open the streaming handle"));
        Free();
        throw oxm::kMsgCouldNotOpenStreaming;
    }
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
      framesPerSecond(other.framesPerSecond),
      directAlignment(other.directAlignment),
      staging(nullptr),
      stagingBytes(0) {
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
    directAlignment = other.directAlignment;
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
    directAlignment = 0;
    staging = nullptr;
    stagingBytes = 0;
}

void OxmFile::Free() {
    // This object's reads in flight end before anything they read into goes.
    if (share != nullptr) share->lanes.release(this, streamHandle);
    // The share closes owned files when its last holder lets go.
    oxm::releaseShare(share);
    share = nullptr;
    streamHandle = OXM_NO_HANDLE;
    unalignedHandle = OXM_NO_HANDLE;
    if (staging != nullptr) platform::releasePages(staging, stagingBytes);
    staging = nullptr;
    stagingBytes = 0;
}

bool OxmFile::OpenFile(OxmHandle handle, oxm::Failure* why) {
    frameCount = oxm::kUnknownCount;
    if (share == nullptr) {
        *why = oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for the clip");
        return false;
    }

    unsigned char raw[oxm::kFileHeaderSize];
    uint32_t got = 0;
    if (!platform::readAt(handle, 0, raw, sizeof raw, &got)) {
        *why = oxm::systemFailure(platform::lastSystemError(), "reading the file header");
        return false;
    }
    *why = oxm::readFileHeader(raw, got, &share->header);
    if (why->failed()) return false;
    const oxm::FileHeader& h = share->header;

    // The table must lie within the file: a count that claims more cannot be
    // read whole, and refusing it first keeps a hostile count from sizing an
    // allocation.
    const uint32_t count = static_cast<uint32_t>(h.streamCount);
    uint64_t tableEnd = 0, size = 0;
    if (!platform::fileSize(handle, &size)) {
        *why = oxm::systemFailure(platform::lastSystemError(), "asking the file's size");
        return false;
    }
    *why = oxm::streamTableEnd(h, &tableEnd);
    if (why->failed()) return false;
    if (tableEnd > size) {
        *why = oxm::makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the header claims %u streams, more than the file holds", count);
        return false;
    }
    const uint32_t tableBytes = static_cast<uint32_t>(tableEnd - oxm::kFileHeaderSize);
    std::unique_ptr<unsigned char[]> rawTable(new (std::nothrow) unsigned char[tableBytes]);
    share->streamTable.reset(new (std::nothrow) oxm::StreamDescriptor[count]);
    if (!rawTable || !share->streamTable) {
        *why = oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for a table of %u streams", count);
        return false;
    }
    if (!platform::readAt(handle, oxm::kFileHeaderSize, rawTable.get(), tableBytes, &got)) {
        *why = oxm::systemFailure(platform::lastSystemError(), "reading the stream table");
        return false;
    }
    if (got != tableBytes) {
        *why = oxm::makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the stream table ends %u bytes into its %u", got, tableBytes);
        return false;
    }
    sectorSize = oxm::kSectorSize;
    oxm::ClipLayout layout;
    *why = oxm::readStreamTable(h, rawTable.get(), share->streamTable.get(), &layout);
    if (why->failed()) return false;
    share->streamCount = count;
    // Frame numbers are 32-bit: a file of more records (a sparse one, say)
    // would have its count wrap to a small number and its later records
    // unreachable.
    uint64_t records = 0;
    if (oxm::countFrames(size, h.dataStart, h.frameRecordSize, &records) && records > oxm::kMaxFrameRecords) {
        *why = oxm::makeFailure(OXMLIB_ERROR_UNSUPPORTED, 0,
                                "the file holds %llu frame records, more than the %u a clip can number",
                                static_cast<unsigned long long>(records), oxm::kMaxFrameRecords);
        return false;
    }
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

    // The cadence: the first (up to) five records' chunk headers, the rest
    // shared out from the five-frame total.
    uint32_t broken = 0;
    if (audio.present &&
        !oxm::readCadence(handle, audio.stride, audio.offset, audio.chunkSize, GetNoFrames(handle), framesPerSecond,
                          audioSamples, &broken, why)) {
        return false;
    }
    share->brokenSound = broken;
    return true;
}

void OxmFile::RaiseFrameCount(uint32_t frame) {
    const uint32_t covering = frame + 1;
    if (frameCount == oxm::kUnknownCount || covering > frameCount) frameCount = covering;
}

// A record written in part is completed with zero bytes, so that the file
// counts it: a clip ends no earlier than the end of the last record written.
// Nothing already in the file changes.
bool OxmFile::KeepRecord(uint32_t frame, const char* call) {
    const uint64_t end = share->header.dataStart + uint64_t{share->header.frameRecordSize} * (uint64_t{frame} + 1);
    uint64_t size = 0;
    if (!platform::fileSize(unalignedHandle, &size)) {
        oxm::recordFailure(call, share->name.c_str(),
                           oxm::systemFailure(platform::lastSystemError(),
                                              "frame %u: asking the file's size to keep the record", frame));
        return false;
    }
    if (size >= end) return true;
    if (!platform::setFileSize(unalignedHandle, end)) {
        oxm::recordFailure(call, share->name.c_str(),
                           oxm::systemFailure(platform::lastSystemError(),
                                              "frame %u: extending the file to the end of the record", frame));
        return false;
    }
    return true;
}

uint64_t OxmFile::GetNoFrames(OxmHandle handle) {
    if (frameCount != oxm::kUnknownCount) return frameCount;
    const OxmHandle file = handle == OXM_NO_HANDLE ? streamHandle : handle;
    uint64_t size = 0, frames = 0;
    if (share == nullptr) return 0;
    if (!platform::fileSize(file, &size)) {
        oxm::recordFailure("OxmFile::GetNoFrames", share->name.c_str(),
                           oxm::systemFailure(platform::lastSystemError(), "asking the file's size"));
        return 0;
    }
    if (!oxm::countFrames(size, share->header.dataStart, share->header.frameRecordSize, &frames)) return 0;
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
    if (!audio.present) {
        oxm::recordFailure("OxmFile::GetRAWMaxAudioSampleSize", share != nullptr ? share->name.c_str() : nullptr,
                           oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the clip has no audio"));
        throw oxm::kMsgNoAudio;
    }
    bytes = audio.width;
}
