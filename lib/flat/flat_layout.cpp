// GetOxmLayout: a clip's or still's layout by name, through the cache.
#include "OxmFile.h"
#include "base/failure.h"
#include "clip/clip_layout.h"
#include "flat/flat_call.h"

bool GetOxmLayout(const char* fileName, OxmClipLayout* layout) {
    static constexpr const char* kCall = "GetOxmLayout";
    // Refused before the name is looked up: a bad layout opens nothing.
    const oxm::Failure refused = oxm::checkLayoutArgument(layout);
    if (refused.failed()) {
        oxm::recordFailure(kCall, fileName, refused);
        return false;
    }
    return oxm::onEntry(kCall, fileName, false,
                        [&](oxm::OpenFileEntry& entry) { return OxmFile_GetLayout(*entry.clip, layout); });
}
