// ReadOxmFrame and WriteOxmFrame: the checked frame transfers by name,
// through the cache.
#include "OxmFile.h"
#include "flat/flat_call.h"

bool ReadOxmFrame(const char* fileName, uint32_t frame, OxmFrameBuffers* buffers) {
    return oxm::onEntry("ReadOxmFrame", fileName, false,
                        [&](oxm::OpenFileEntry& entry) { return OxmFile_ReadFrame(*entry.clip, frame, buffers); });
}

bool WriteOxmFrame(const char* fileName, uint32_t frame, OxmFrameBuffers* buffers) {
    return oxm::onEntry("WriteOxmFrame", fileName, false,
                        [&](oxm::OpenFileEntry& entry) { return OxmFile_WriteFrame(*entry.clip, frame, buffers); });
}
