// Creating new, empty clip files: a 512-byte header block that Dravon
// prepares, with the descriptors of the requested streams.
#include <cstring>

#include "OxmFile.h"
#include "base/last_error.h"
#include "clip/clip_format.h"
#include "dravon.h"
#include "file_io.h"

namespace platform = oxm::platform;

namespace {

constexpr const char* kCall = "BuildOxmFile";

// The 243-line form of a 525-line field descriptor.
void adaptLines(unsigned char descriptor[oxm::kDescriptorSize], uint32_t lines, bool secondField) {
    oxm::StreamDescriptor d = oxm::decodeDescriptor(descriptor);
    if (secondField) d.streamParam -= oxm::kRasterLineBytes525;  // one raster line earlier in the 243-line form
    d.linesPerField = lines;
    d.chunkSize = oxm::roundToSector(d.bytesPerLine * lines);  // wraps harmlessly for nonsense line counts
    oxm::encodeDescriptor(d, descriptor);
}

// The header block into an open file; `name` (or null) names it in failures.
bool buildInto(OxmHandle handle, const char* name, int32_t width, int32_t lines, bool withVideo, bool withKey,
               bool withAudio) {
    const int32_t askedLines = lines;
    if (lines > static_cast<int32_t>(oxm::kLines625)) lines /= 2;
    if (handle == OXM_NO_HANDLE) {
        oxm::setLastFailure(kCall, nullptr, "no handle given", 0);
        return false;
    }
    if (withVideo && (width != static_cast<int32_t>(oxm::kPictureWidth) ||
                      (lines != static_cast<int32_t>(oxm::kLines525Full) &&
                       lines != static_cast<int32_t>(oxm::kLines525) && lines != static_cast<int32_t>(oxm::kLines625)))) {
        oxm::setLastFailuref(kCall, name, 0, "%d x %d is no picture size a clip holds", width, askedLines);
        return false;
    }
    unsigned char block[oxm::kHeaderBlockSize];
    unsigned char descriptor[oxm::kDescriptorSize];
    oxm::dravon::prepareHeaderBlock(block, sizeof block);

    if (!withVideo && !withKey) {
        lines = static_cast<int32_t>(oxm::kLines525Full);
    } else if (lines == static_cast<int32_t>(oxm::kLines625)) {
        for (int32_t field = 0; field < 2; ++field) {
            oxm::dravon::videoDescriptor625(descriptor, field);
            if (withVideo) oxm::dravon::appendDescriptor(block, descriptor, sizeof block);
        }
    } else {
        for (int32_t field = 0; field < 2; ++field) {
            oxm::dravon::videoDescriptor525(descriptor, field);
            if (lines != static_cast<int32_t>(oxm::kLines525)) {
                adaptLines(descriptor, static_cast<uint32_t>(lines), field == 1);
            }
            if (withVideo) oxm::dravon::appendDescriptor(block, descriptor, sizeof block);
        }
    }

    if (withAudio) {
        std::memset(descriptor, 0, sizeof descriptor);
        oxm::StreamDescriptor a{};
        a.kind = oxm::kKindAudio;
        a.format = oxm::kFormatAudio;
        a.chunkSize = lines == static_cast<int32_t>(oxm::kLines625) ? oxm::kAudioChunk625 : oxm::kAudioChunk525;
        a.streamParam = oxm::kAudioStreamParam;
        oxm::encodeDescriptor(a, descriptor);
        oxm::dravon::appendDescriptor(block, descriptor, sizeof block);
    }

    uint32_t written = 0;
    const bool moved = platform::writeAt(handle, 0, block, sizeof block, &written);
    if (moved && written == sizeof block) return true;
    oxm::setLastFailuref(kCall, name, moved ? 0 : static_cast<int>(platform::lastSystemError()),
                         "writing the header block: %u of %u bytes written", written,
                         static_cast<uint32_t>(sizeof block));
    return false;
}

}  // namespace

bool BuildOxmFile(OxmHandle handle, int32_t width, int32_t lines, bool withVideo, bool withKey, bool withAudio) {
    return buildInto(handle, nullptr, width, lines, withVideo, withKey, withAudio);
}

bool BuildOxmFile(const char* fileName, int32_t width, int32_t lines, bool withVideo, bool withKey, bool withAudio) {
    const platform::File file = platform::openFile(fileName, platform::kGenericRead | platform::kGenericWrite,
                                                platform::kShareRead | platform::kShareWrite,
                                                platform::Disposition::CreateAlways,
                                                platform::kAttributeNormal | platform::kSequentialScan);
    oxm::PublicCall call(kCall);
    if (!file.isOpen()) {
        oxm::setLastFailure(kCall, fileName, "could not create the file",
                            static_cast<int>(platform::lastSystemError()));
        return false;
    }
    return buildInto(file.get(), fileName, width, lines, withVideo, withKey, withAudio);
}
