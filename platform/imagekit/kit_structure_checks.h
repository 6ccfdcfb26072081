// Checks made on a file before FreeImage is let near it, for the formats
// whose FreeImage readers do not look at what their reads return.
#ifndef OXMLIB2_PLATFORM_KIT_STRUCTURE_CHECKS_H
#define OXMLIB2_PLATFORM_KIT_STRUCTURE_CHECKS_H

#include "OxmFile.h"

namespace oxm {
namespace kit {

// A file cut inside a chunk sends the ILBM reader round for ever, and a body
// cut short keeps it reading at the end of the file for every line left:
// this walks the chunks instead. True for a FORM of ILBM or PBM whose chunks
// all lie inside the file, with a whole bitmap header of a sane size before
// a body that holds every line the header promises.
bool ilbmIsWhole(OxmHandle file);

// The PCX reader reads ahead in blocks and meets the end of every file, so a
// file cut short comes back with stale lines. True when the run-length data
// after the 128-byte header holds every line the header promises.
bool pcxIsWhole(OxmHandle file);

// The netpbm readers read on at the end of a file cut short, a sample at a
// time, for every sample the header promises. True for a netpbm header of a
// sane size followed by at least the bytes its samples take (a character a
// sample in the plain-text kinds).
bool pnmIsWhole(OxmHandle file);

}  // namespace kit
}  // namespace oxm

#endif
