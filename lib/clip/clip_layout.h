// The layouts of OxmFile_GetLayout and GetOxmLayout.
#ifndef OXMLIB2_CLIP_CLIP_LAYOUT_H
#define OXMLIB2_CLIP_CLIP_LAYOUT_H

#include "OxmFile.h"
#include "base/failure.h"

namespace oxm {

// Why a layout cannot be filled: none given, or one shorter than the
// structure this library fills. No failure for one it can fill.
Failure checkLayoutArgument(const OxmClipLayout* layout);

}  // namespace oxm

#endif
