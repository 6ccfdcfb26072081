// Checks made on a file before FreeImage is let near it, for the formats
// whose FreeImage readers do not look at what their reads return (the
// formats whose FreeImage readers could not be made safe this way have
// readers of the kit's own).
#ifndef OXMLIB2_PLATFORM_KIT_STRUCTURE_CHECKS_H
#define OXMLIB2_PLATFORM_KIT_STRUCTURE_CHECKS_H

#include "OxmFile.h"

namespace oxm {
namespace kit {

// The netpbm readers read on at the end of a file cut short, a sample at a
// time, for every sample the header promises. True for a netpbm header of a
// sane size followed by at least the bytes its samples take (a character a
// sample in the plain-text kinds).
bool pnmIsWhole(OxmHandle file);

}  // namespace kit
}  // namespace oxm

#endif
