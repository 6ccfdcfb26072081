// RefreshOxmFile: a cached clip's counts read again, by name.
#include "OxmFile.h"
#include "flat/flat_call.h"

bool RefreshOxmFile(const char* fileName) {
    return oxm::onEntry("RefreshOxmFile", fileName, false,
                        [](oxm::OpenFileEntry& entry) { return OxmFile_Refresh(*entry.clip); });
}
