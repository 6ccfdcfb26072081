// The extensions a still fuzz input can be written under: every format of the
// imaging kit once, and "jpg", which no kit format claims, so that only the
// JPEG decoder can take the file. The first byte of an input picks one: below
// 0xE0 one of the first sixteen (as inputs kept from before PNG was a format
// still pick them), from 0xE0 on one of the later ones.
//
// OXM_FUZZ_STILL_FAMILY, a list of extensions ("bmp" or "png,gif"), makes
// the first byte pick among those alone: one reader family fuzzed at a time.
// The seed maker then writes that family's seeds only, each picking its own
// extension. Kept inputs are replayed without it.
#ifndef OXMLIB2_FUZZ_STILL_EXTENSIONS_H
#define OXMLIB2_FUZZ_STILL_EXTENSIONS_H

#include <cstddef>
#include <cstdint>

namespace oxmfuzz {

// The extension an input's first byte picks.
const char* stillExtension(uint8_t pick);
// The first byte that picks `extension`, or -1 when none does (or when it is
// outside the family chosen).
int stillExtensionPick(const char* extension);

}  // namespace oxmfuzz

#endif
