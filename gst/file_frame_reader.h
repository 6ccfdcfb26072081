// Frames of a clip file, read through the library's read-only open.
#ifndef OXM_GST_FILE_FRAME_READER_H
#define OXM_GST_FILE_FRAME_READER_H

#include <memory>
#include <string>

#include "frame_reader.h"

namespace oxmgst {

// Null when the file cannot be opened as a clip, with the library's reason in
// `why` and its class in `code`. A read-ahead the library refuses leaves it
// off, with the reason in `readAheadRefused`.
std::unique_ptr<FrameReader> openClipFile(const char* path, uint32_t readAhead, std::string* why,
                                          OXMLIB_ERROR* code, std::string* readAheadRefused);

}  // namespace oxmgst

#endif
