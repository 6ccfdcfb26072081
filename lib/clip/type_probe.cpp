// IsOxm: a clip by its magic, a still by the kit's claim on its extension or
// by the JFIF or Exif marker of its first bytes, else neither. It looks at no
// more than the first ten bytes, never waits on a name that is no regular
// file (a FIFO, a device) and never raises.
#include <cstring>

#include "OxmFile.h"
#include "base/last_error.h"
#include "clip/clip_format.h"
#include "file_io.h"
#include "file_probe.h"
#include "image_kit.h"

namespace {

constexpr const char* kCall = "IsOxm";
constexpr uint32_t kProbeBytes = 10;
constexpr char kClipMagic[4] = {'F', 'M', 'T', 'R'};
// JPEG files name their first segment at bytes 6 to 9: "JFIF", or "Exif" for
// those of cameras and phones.
constexpr uint32_t kJpegMarkerOffset = 6;
constexpr char kJfifMarker[4] = {'J', 'F', 'I', 'F'};
constexpr char kExifMarker[4] = {'E', 'x', 'i', 'f'};

}  // namespace

OXMLIB_TYPE IsOxm(const char* path) {
    if (path == nullptr) {
        oxm::setLastFailure(kCall, nullptr, "no path given", 0);
        return OXMLIB_TYPE_NONE;
    }
    if (oxm::platform::isDriveRoot(path) || oxm::platform::isDirectory(path)) return OXMLIB_TYPE_NONE;
    if (!oxm::platform::isRegularFile(path)) {
        oxm::setLastFailure(kCall, path, "no regular file of this name", 0);
        return OXMLIB_TYPE_NONE;
    }

    const oxm::platform::File file = oxm::platform::openFile(path, oxm::platform::kGenericRead,
                                                             oxm::platform::kShareRead | oxm::platform::kShareWrite,
                                                             oxm::platform::Disposition::OpenExisting,
                                                             oxm::platform::kAttributeNormal);
    if (!file.isOpen()) {
        oxm::setLastFailure(kCall, path, "could not open the file",
                            static_cast<int>(oxm::platform::lastSystemError()));
        return OXMLIB_TYPE_NONE;
    }
    unsigned char head[kProbeBytes] = {};
    uint32_t got = 0;
    if (!oxm::platform::readAt(file.get(), 0, head, kProbeBytes, &got)) got = 0;
    // A clip needs its whole first ten bytes: a shorter file that starts with
    // the magic is no clip.
    if (got == kProbeBytes && std::memcmp(head, kClipMagic, sizeof kClipMagic) == 0) return OXMLIB_TYPE_CLIP;

    int32_t format = 0;
    if (oxm::kit::guessType(path, &format) == oxm::kit::kOk) return OXMLIB_TYPE_STILL;
    const unsigned char* marker = head + kJpegMarkerOffset;
    if (std::memcmp(marker, kJfifMarker, sizeof kJfifMarker) == 0 ||
        std::memcmp(marker, kExifMarker, sizeof kExifMarker) == 0) {
        return OXMLIB_TYPE_STILL;
    }
    return OXMLIB_TYPE_NONE;
}
