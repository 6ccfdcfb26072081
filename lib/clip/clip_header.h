// The reading of a clip's first bytes, for the clip open and for callers that
// hold the bytes themselves: the file header and its checks, how far the
// stream table reaches, the table laid out into roles, and the layout the
// interface gives of it. No I/O: each step takes the bytes it judges.
#ifndef OXMLIB2_CLIP_CLIP_HEADER_H
#define OXMLIB2_CLIP_CLIP_HEADER_H

#include <cstdint>

#include "OxmFile.h"
#include "base/failure.h"
#include "clip/clip_format.h"

namespace oxm {

// The header from the first `got` bytes of a file (kFileHeaderSize of them
// make a whole header). NOT_A_CLIP for bytes that do not start as a clip;
// DAMAGED for a clip's start cut short or a header with no streams;
// UNSUPPORTED for another version.
Failure readFileHeader(const unsigned char* raw, uint64_t got, FileHeader* header);

// Where the stream table ends, counted from the start of the file. DAMAGED
// for a count of descriptors no file could hold.
Failure streamTableEnd(const FileHeader& header, uint64_t* end);

// The `header.streamCount` descriptors of `table` (as the file holds them)
// into `descriptors`, and their roles into `layout`.
Failure readStreamTable(const FileHeader& header, const unsigned char* table, StreamDescriptor* descriptors,
                        ClipLayout* layout);

// The interface's layout of a clip whose roles are `roles`; `size` is left.
void describeLayout(const FileHeader& header, const ClipLayout& roles, OxmClipLayout* layout);

}  // namespace oxm

#endif
