/*
 * Opens a clip file through the library, read-only, and wraps it as a FrameReader. openClipFile
 * constructs the library's file, then describe reads the clip's format and measures any bytes past
 * the last whole frame record, then read-ahead is asked for. Each frame read hands the caller's
 * targets straight to the library, and a frame's sound that comes back short is padded with
 * silence.
 */
#include "file_frame_reader.h"

#include <cstring>

#include <glib/gstdio.h>

#include "clip_timing.h"

namespace oxmgst {

namespace {

// Owns the open library file. format_ and trailingBytes_ are filled by describe, which
// openClipFile calls before handing the reader out.
class FileFrameReader final : public FrameReader {
public:
    explicit FileFrameReader(std::unique_ptr<OxmFile> clip) : clip_(std::move(clip)) {}

    // A missing layout, a record size of 0 or a failed stat leaves trailingBytes_ at 0 without
    // failing. Example: dataStart 4096 and 100 records of 1000000 bytes make 100004096 bytes; a
    // file of 100004596 bytes has 500 trailing.
    bool describe(const char* path, std::string* why) {
        if (!OxmFile_GetFormat(*clip_, &format_)) {
            *why = libraryReason("not a clip");
            return false;
        }
        OxmClipLayout layout{};
        layout.size = sizeof(layout);
        GStatBuf st;
        if (OxmFile_GetLayout(*clip_, &layout) && layout.recordBytes != 0 && g_stat(path, &st) == 0) {
            const uint64_t size = static_cast<uint64_t>(st.st_size);
            const uint64_t whole = layout.dataStart + format_.frames * layout.recordBytes;
            trailingBytes_ = size > whole ? size - whole : 0;
        }
        return true;
    }

    // A read-ahead of 0 asks the library for nothing and counts as accepted.
    bool setReadAhead(uint32_t frames) { return frames == 0 || OxmFile_SetReadAhead(*clip_, frames); }

    // Frame numbers beyond 32 bits, or a frame the library refuses, answer 0.
    uint64_t firstSample(uint64_t frame) override {
        uint64_t sample = 0;
        if (frame > UINT32_MAX || !OxmFile_FirstSampleOfFrame(*clip_, static_cast<uint32_t>(frame), &sample))
            return 0;
        return sample;
    }

    // Null targets go through as null, and samplesBytes tells the library how much room the sample
    // target has.
    bool read(uint32_t frame, const FrameTargets& t, std::string* why) override {
        OxmFrameBuffers b{};
        b.size = sizeof(b);
        b.picture = t.picture;
        b.pictureStride = t.pictureStride;
        b.keyPicture = t.key;
        b.keyPictureStride = t.keyStride;
        b.samples = t.samples;
        b.samplesBytes = static_cast<uint64_t>(t.sampleCount) * kSampleBytes;
        if (!OxmFile_ReadFrame(*clip_, frame, &b)) {
            *why = libraryReason("the frame could not be read");
            return false;
        }
        // Sound not yet laid down comes back as fewer samples than the
        // frame's share of the timeline: the rest is silence.
        if (t.samples && b.sampleCount < t.sampleCount)
            std::memset(t.samples + static_cast<size_t>(b.sampleCount) * kSampleBytes, 0,
                        static_cast<size_t>(t.sampleCount - b.sampleCount) * kSampleBytes);
        return true;
    }

private:
    std::unique_ptr<OxmFile> clip_;
};

}  // namespace

// The library's constructor reports failure by throwing a C string. A refused read-ahead still
// returns the reader.
std::unique_ptr<FrameReader> openClipFile(const char* path, uint32_t readAhead, std::string* why,
                                          OXMLIB_ERROR* code, std::string* readAheadRefused) {
    std::unique_ptr<OxmFile> clip;
    try {
        clip = std::make_unique<OxmFile>(path, OXMLIB_OPEN_READ);
    } catch (const char* message) {
        *why = libraryReason(message);
        *code = OxmLib_LastErrorCode();
        return nullptr;
    }
    auto reader = std::make_unique<FileFrameReader>(std::move(clip));
    if (!reader->describe(path, why)) {
        *code = OxmLib_LastErrorCode();
        return nullptr;
    }
    if (!reader->setReadAhead(readAhead)) *readAheadRefused = libraryReason("read-ahead refused");
    return reader;
}

}  // namespace oxmgst
