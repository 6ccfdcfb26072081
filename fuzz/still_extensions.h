// The extensions a still fuzz input can be written under: every format of the
// imaging kit once, and "jpg", which no kit format claims, so that only the
// JPEG decoder can take the file. The first byte of an input picks one.
#ifndef OXMLIB2_FUZZ_STILL_EXTENSIONS_H
#define OXMLIB2_FUZZ_STILL_EXTENSIONS_H

#include <cstddef>
#include <cstdint>

namespace oxmfuzz {

extern const char* const kStillExtensions[];
extern const size_t kStillExtensionCount;

// The extension an input's first byte picks.
const char* stillExtension(uint8_t pick);
// The first byte that picks `extension`, or -1 when none does.
int stillExtensionPick(const char* extension);

}  // namespace oxmfuzz

#endif
