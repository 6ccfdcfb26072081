// GetOxmFormat: a clip's or still's format by name, through the cache.
#include "OxmFile.h"
#include "base/failure.h"
#include "clip/playback_format.h"
#include "flat/flat_call.h"

bool GetOxmFormat(const char* fileName, OxmClipFormat* format) {
    static constexpr const char* kCall = "GetOxmFormat";
    // Refused before the name is looked up: a bad format opens nothing.
    const oxm::Failure refused = oxm::checkFormatArgument(format);
    if (refused.failed()) {
        oxm::recordFailure(kCall, fileName, refused);
        return false;
    }
    return oxm::onEntry(kCall, fileName, false,
                        [&](oxm::OpenFileEntry& entry) { return OxmFile_GetFormat(*entry.clip, format); });
}
