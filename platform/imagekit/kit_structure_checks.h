// Checks made on a file before FreeImage is let near it, for the formats
// whose FreeImage readers do not look at what their reads return.
#ifndef OXMLIB2_PLATFORM_KIT_STRUCTURE_CHECKS_H
#define OXMLIB2_PLATFORM_KIT_STRUCTURE_CHECKS_H

#include "OxmFile.h"

namespace oxm {
namespace kit {

// A file cut inside a chunk sends the ILBM reader round for ever: this walks
// the chunks instead. True for a FORM of ILBM or PBM whose chunks all lie
// inside the file, with a whole bitmap header of a sane size before a body.
bool ilbmIsWhole(OxmHandle file);

// The PCX reader reads ahead in blocks and meets the end of every file, so a
// file cut short comes back with stale lines. True when the run-length data
// after the 128-byte header holds every line the header promises.
bool pcxIsWhole(OxmHandle file);

}  // namespace kit
}  // namespace oxm

#endif
