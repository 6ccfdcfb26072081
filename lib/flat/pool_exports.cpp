// The pool's two exports over the library's one pool.
#include "OxmFile.h"
#include "base/buffer_pool.h"

void* OxmLib_Malloc(uint32_t size) { return oxm::takeLibraryBuffer(size); }

void OxmLib_Free(void* address) { oxm::giveBackLibraryBuffer(address); }
