// The entry points of Dravon, the outside library that prepares clip header
// blocks and supplies video-field descriptors. Their results are not examined:
// the builder relies only on the effects described here.
#ifndef OXMLIB2_PORTS_DRAVON_H
#define OXMLIB2_PORTS_DRAVON_H

#include <cstdint>

namespace oxm {
namespace dravon {

// Makes the block a file header with an empty descriptor table and a
// dataStart that is a whole number of sectors, at least one.
int32_t prepareHeaderBlock(void* block, uint32_t blockSize);
// Fills a 24-byte descriptor for video field `field` (0 or 1), 240-line form.
int32_t videoDescriptor525(void* descriptor, int32_t field);
// The same for a 625-line clip (288 lines).
int32_t videoDescriptor625(void* descriptor, int32_t field);
// Appends a copy of the descriptor to the block's table and counts it; the
// frame record size becomes the sum of the appended chunk sizes.
int32_t appendDescriptor(void* block, const void* descriptor, uint32_t blockSize);

}  // namespace dravon
}  // namespace oxm

#endif
