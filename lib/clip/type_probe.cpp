// IsOxm and OxmProbeBytes: a clip by its magic, a still when the imaging kit's table decides a
// format for it (the one decision the still's loads make too: a JPEG by its
// first bytes FF D8 FF under any name, every other format by its name's
// extension), else neither. It looks at no more than the first sixteen
// bytes, never waits on a name that is no regular file (a FIFO, a device)
// and never raises.
#include <cstring>

#include "OxmFile.h"
#include "base/failure.h"
#include "base/last_error.h"
#include "clip/clip_format.h"
#include "file_io.h"
#include "file_probe.h"
#include "image_kit.h"
#include "system_errors.h"

namespace {

constexpr const char* kCall = "IsOxm";
// A clip needs its whole first ten bytes.
constexpr uint32_t kClipProbeBytes = 10;
constexpr uint32_t kProbeBytes = kClipProbeBytes > oxm::kit::kDecisionBytes ? kClipProbeBytes
                                                                              : oxm::kit::kDecisionBytes;
constexpr char kClipMagic[4] = {'F', 'M', 'T', 'R'};

// The one decision, from a file's first `got` bytes and its name (or none).
OXMLIB_TYPE classify(const uint8_t* head, uint64_t got, const char* name) {
    // A shorter file that starts with the magic is no clip.
    if (got >= kClipProbeBytes && std::memcmp(head, kClipMagic, sizeof kClipMagic) == 0) return OXMLIB_TYPE_CLIP;
    const uint32_t decisionBytes = got < oxm::kit::kDecisionBytes ? static_cast<uint32_t>(got) : oxm::kit::kDecisionBytes;
    if (oxm::kit::decideFormat(name, head, decisionBytes) != oxm::kit::kNoFormat) return OXMLIB_TYPE_STILL;
    return OXMLIB_TYPE_NONE;
}

}  // namespace

OXMLIB_TYPE IsOxm(const char* path) {
    if (path == nullptr) {
        oxm::recordFailure(kCall, nullptr, oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no path given"));
        return OXMLIB_TYPE_NONE;
    }
    if (oxm::platform::isDriveRoot(path) || oxm::platform::isDirectory(path)) return OXMLIB_TYPE_NONE;
    if (!oxm::platform::isRegularFile(path)) {
        oxm::platform::SystemError why = 0;
        if (!oxm::platform::pathExists(path, &why)) {
            oxm::recordFailure(kCall, path, oxm::systemFailure(why, "no file of this name"));
        } else {
            oxm::recordFailure(kCall, path,
                               oxm::makeFailure(OXMLIB_ERROR_NOT_A_CLIP, 0, "no regular file of this name"));
        }
        return OXMLIB_TYPE_NONE;
    }

    const oxm::platform::File file = oxm::platform::openFile(path, oxm::platform::kGenericRead,
                                                             oxm::platform::kShareRead | oxm::platform::kShareWrite,
                                                             oxm::platform::Disposition::OpenExisting,
                                                             oxm::platform::kAttributeNormal);
    if (!file.isOpen()) {
        oxm::recordFailure(kCall, path, oxm::systemFailure(oxm::platform::lastSystemError(), "could not open the file"));
        return OXMLIB_TYPE_NONE;
    }
    uint8_t head[kProbeBytes] = {};
    uint32_t got = 0;
    if (!oxm::platform::readAt(file.get(), 0, head, kProbeBytes, &got)) got = 0;
    return classify(head, got, path);
}

// Bytes a caller read itself are judged as the file's first bytes are: only
// the first few ever count.
OXMLIB_TYPE OxmProbeBytes(const void* bytes, size_t count, const char* nameOrNull) {
    if (bytes == nullptr && count > 0) {
        oxm::recordFailure("OxmProbeBytes", nameOrNull, oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no bytes given"));
        return OXMLIB_TYPE_NONE;
    }
    return classify(static_cast<const uint8_t*>(bytes), count, nameOrNull);
}
