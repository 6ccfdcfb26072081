// Creating new, empty clip files: a 512-byte header block that Dravon
// prepares, with the descriptors of the requested streams. BuildOxmFile lays
// down video and audio as it always has; BuildOxmClip adds key fields and
// never replaces a file.
#include <cstring>

#include "OxmFile.h"
#include "base/failure.h"
#include "base/last_error.h"
#include "clip/clip_format.h"
#include "dravon.h"
#include "file_io.h"
#include "system_errors.h"

namespace platform = oxm::platform;

namespace {

constexpr const char* kCallFile = "BuildOxmFile";
constexpr const char* kCallClip = "BuildOxmClip";
constexpr uint32_t kAllStreams = OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_KEY | OXMLIB_STREAMS_AUDIO;
constexpr uint32_t kClipFlags = kAllStreams | OXMLIB_STREAMS_ALIGN_4K;

// Lines of a frame (480, 486, 576) are those of its two fields.
int32_t fieldLines(int32_t lines) { return lines > static_cast<int32_t>(oxm::kLines625) ? lines / 2 : lines; }

bool isFieldSize(int32_t lines) {
    return lines == static_cast<int32_t>(oxm::kLines525) || lines == static_cast<int32_t>(oxm::kLines525Full) ||
           lines == static_cast<int32_t>(oxm::kLines625);
}

// The 243-line form of a 525-line field descriptor.
void adaptLines(oxm::StreamDescriptor& d, uint32_t lines, bool secondField) {
    if (secondField) d.streamParam -= oxm::kRasterLineBytes525;  // one raster line earlier in the 243-line form
    d.linesPerField = lines;
    d.chunkSize = oxm::roundToSector(d.bytesPerLine * lines);  // wraps harmlessly for nonsense line counts
}

// Video field `field` (0 or 1) of a clip of `lines` field lines, as Dravon
// supplies it for the standard and adapted to 243 lines.
oxm::StreamDescriptor videoField(int32_t lines, int32_t field) {
    unsigned char raw[oxm::kDescriptorSize];
    if (lines == static_cast<int32_t>(oxm::kLines625)) {
        oxm::dravon::videoDescriptor625(raw, field);
        return oxm::decodeDescriptor(raw);
    }
    oxm::dravon::videoDescriptor525(raw, field);
    oxm::StreamDescriptor d = oxm::decodeDescriptor(raw);
    if (lines != static_cast<int32_t>(oxm::kLines525)) adaptLines(d, static_cast<uint32_t>(lines), field == 1);
    return d;
}

// The key field of a video field: one byte a pixel, its place in a raster
// of one-byte samples (half the video's two bytes a pixel).
oxm::StreamDescriptor keyField(const oxm::StreamDescriptor& video) {
    oxm::StreamDescriptor d = video;
    d.format = oxm::kFormatKeyField;
    d.bytesPerLine = oxm::kKeyLineBytes;
    d.chunkSize = oxm::roundToSector(oxm::kKeyLineBytes * video.linesPerField);
    d.streamParam = video.streamParam / 2;
    return d;
}

oxm::StreamDescriptor audioStream(int32_t lines) {
    oxm::StreamDescriptor a{};
    a.kind = oxm::kKindAudio;
    a.format = oxm::kFormatAudio;
    a.chunkSize = lines == static_cast<int32_t>(oxm::kLines625) ? oxm::kAudioChunk625 : oxm::kAudioChunk525;
    a.streamParam = oxm::kAudioStreamParam;
    return a;
}

// Chunks on the larger sectors' grid, padded with zeros: the padding is
// part of each chunk, so every reader, which takes chunk sizes from the
// descriptors, reads the clip as it is.
uint32_t onLargeSectors(uint32_t bytes) {
    return (bytes + oxm::kLargeSectorSize - 1) / oxm::kLargeSectorSize * oxm::kLargeSectorSize;
}

void append(unsigned char (&block)[oxm::kHeaderBlockSize], oxm::StreamDescriptor d, bool largeSectors) {
    if (largeSectors) d.chunkSize = onLargeSectors(d.chunkSize);
    unsigned char raw[oxm::kDescriptorSize];
    oxm::encodeDescriptor(d, raw);
    oxm::dravon::appendDescriptor(block, raw, sizeof block);
}

// The header block of a clip of `lines` field lines with the streams asked,
// in the order video field 1, video field 2, key field 1, key field 2, audio;
// with `largeSectors`, every chunk and the start of record 0 on the grid of
// 4096-byte sectors.
void composeBlock(unsigned char (&block)[oxm::kHeaderBlockSize], int32_t lines, bool video, bool key, bool audio,
                  bool largeSectors = false) {
    oxm::dravon::prepareHeaderBlock(block, sizeof block);
    if (video || key) {
        const oxm::StreamDescriptor fields[2] = {videoField(lines, 0), videoField(lines, 1)};
        if (video) {
            for (const oxm::StreamDescriptor& f : fields) append(block, f, largeSectors);
        }
        if (key) {
            for (const oxm::StreamDescriptor& f : fields) append(block, keyField(f), largeSectors);
        }
    }
    if (audio) append(block, audioStream(lines), largeSectors);
    if (largeSectors) {
        oxm::FileHeader h = oxm::decodeFileHeader(block);
        h.dataStart = onLargeSectors(h.dataStart);
        oxm::encodeFileHeader(h, block);
    }
}

// What BuildOxmFile refuses before it touches a file: a video request of
// another picture size. `lines` are field lines.
oxm::Failure checkFileRequest(int32_t width, int32_t askedLines, int32_t lines, bool withVideo) {
    if (withVideo && (width != static_cast<int32_t>(oxm::kPictureWidth) || !isFieldSize(lines))) {
        return oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "%d x %d is no picture size a clip holds", width, askedLines);
    }
    return oxm::Failure{};
}

oxm::Failure writeBlock(OxmHandle handle, const unsigned char (&block)[oxm::kHeaderBlockSize]) {
    uint32_t written = 0;
    const bool moved = platform::writeAt(handle, 0, block, sizeof block, &written);
    if (moved && written == sizeof block) return oxm::Failure{};
    if (!moved) {
        return oxm::systemFailure(platform::lastSystemError(), "writing the header block: %u of %u bytes written",
                                  written, oxm::kHeaderBlockSize);
    }
    return oxm::makeFailure(OXMLIB_ERROR_IO, 0, "writing the header block: %u of %u bytes written", written,
                            oxm::kHeaderBlockSize);
}

// BuildOxmFile's block into an open file. A request for neither video nor
// key is a 243-line one, whatever lines were given (so audio alone is
// 525-line unless key was asked).
oxm::Failure buildFileInto(OxmHandle handle, int32_t lines, bool withVideo, bool withKey, bool withAudio) {
    if (!withVideo && !withKey) lines = static_cast<int32_t>(oxm::kLines525Full);
    unsigned char block[oxm::kHeaderBlockSize];
    composeBlock(block, lines, withVideo, false, withAudio);
    return writeBlock(handle, block);
}

// Records a failure of `call` and returns false, for `return refuse(...)`.
bool refuse(const char* call, const char* file, const oxm::Failure& why) {
    oxm::recordFailure(call, file, why);
    return false;
}

}  // namespace

bool BuildOxmFile(OxmHandle handle, int32_t width, int32_t lines, bool withVideo, bool withKey, bool withAudio) {
    oxm::PublicCall call(kCallFile);
    const int32_t field = fieldLines(lines);
    if (handle == OXM_NO_HANDLE) {
        return refuse(kCallFile, nullptr, oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no handle given"));
    }
    oxm::Failure why = checkFileRequest(width, lines, field, withVideo);
    if (!why.failed()) why = buildFileInto(handle, field, withVideo, withKey, withAudio);
    return !why.failed() || refuse(kCallFile, nullptr, why);
}

// The request is checked before the file is created or emptied, so a
// refused one leaves an existing file as it was.
bool BuildOxmFile(const char* fileName, int32_t width, int32_t lines, bool withVideo, bool withKey, bool withAudio) {
    oxm::PublicCall call(kCallFile);
    const int32_t field = fieldLines(lines);
    if (fileName == nullptr) {
        return refuse(kCallFile, nullptr, oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no file name given"));
    }
    oxm::Failure why = checkFileRequest(width, lines, field, withVideo);
    if (why.failed()) return refuse(kCallFile, fileName, why);
    const platform::File file = platform::openFile(fileName, platform::kGenericRead | platform::kGenericWrite,
                                                platform::kShareRead | platform::kShareWrite,
                                                platform::Disposition::CreateAlways,
                                                platform::kAttributeNormal | platform::kSequentialScan);
    if (!file.isOpen()) {
        return refuse(kCallFile, fileName, oxm::systemFailure(platform::lastSystemError(), "could not create the file"));
    }
    why = buildFileInto(file.get(), field, withVideo, withKey, withAudio);
    return !why.failed() || refuse(kCallFile, fileName, why);
}

bool BuildOxmClip(const char* fileName, int32_t lines, uint32_t streams) {
    oxm::PublicCall call(kCallClip);
    if (fileName == nullptr) {
        return refuse(kCallClip, nullptr, oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no file name given"));
    }
    const int32_t field = fieldLines(lines);
    const bool video = (streams & OXMLIB_STREAMS_VIDEO) != 0;
    const bool key = (streams & OXMLIB_STREAMS_KEY) != 0;
    const bool audio = (streams & OXMLIB_STREAMS_AUDIO) != 0;
    const bool largeSectors = (streams & OXMLIB_STREAMS_ALIGN_4K) != 0;
    if ((streams & kAllStreams) == 0 || (streams & ~kClipFlags) != 0 || (key && !video)) {
        return refuse(kCallClip, fileName,
                      oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0,
                                       "streams 0x%x: ask for video, key and audio (key only with video)", streams));
    }
    if (!isFieldSize(field)) {
        return refuse(kCallClip, fileName,
                      oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0,
                                       "%d lines: a clip has 240, 243 or 288 lines a field (480, 486, 576 a frame)",
                                       lines));
    }
    platform::SystemError absent = 0;
    if (platform::pathExists(fileName, &absent)) {
        return refuse(kCallClip, fileName,
                      oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a file of this name exists; it is never replaced"));
    }
    // Made exclusively: a file that appeared since the look is left alone.
    bool created = false;
    const platform::File file = platform::openFile(fileName, platform::kGenericRead | platform::kGenericWrite,
                                                platform::kShareRead | platform::kShareWrite,
                                                platform::Disposition::OpenAlways,
                                                platform::kAttributeNormal | platform::kSequentialScan, &created);
    if (!file.isOpen()) {
        return refuse(kCallClip, fileName, oxm::systemFailure(platform::lastSystemError(), "could not create the file"));
    }
    if (!created) {
        return refuse(kCallClip, fileName,
                      oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a file of this name exists; it is never replaced"));
    }
    unsigned char block[oxm::kHeaderBlockSize];
    composeBlock(block, field, video, key, audio, largeSectors);
    oxm::Failure why = writeBlock(file.get(), block);
    // Zeros from the block's end to record 0.
    const uint32_t dataStart = oxm::decodeFileHeader(block).dataStart;
    if (!why.failed() && dataStart > sizeof block && !platform::setFileSize(file.get(), dataStart)) {
        why = oxm::systemFailure(platform::lastSystemError(), "extending the file to its first record");
    }
    if (!why.failed()) return true;
    // Nothing stays of a clip that could not be made.
    platform::setFileSize(file.get(), 0);
    platform::discardEmptyFile(fileName, file.get());
    return refuse(kCallClip, fileName, why);
}
