// Which objects of this process read ahead of which file. A file is known by
// its identity (device and inode, or volume and file id), not by its name,
// so that every name and handle of one file is the same file here. A write
// or a cut through any object or flat call tells every lane reading ahead of
// that file which frames it touched; those lanes read them again.
#ifndef OXMLIB2_CLIP_FILE_CHANGES_H
#define OXMLIB2_CLIP_FILE_CHANGES_H

#include <cstdint>

#include "OxmFile.h"
#include "file_io.h"

namespace oxm {

class FrameLane;

// Makes `lane` one of the readers ahead of the file behind `file`. False,
// leaving it unknown, when the file's identity cannot be had or there is no
// memory: the lane then must not read ahead.
bool watchFile(FrameLane* lane, OxmHandle file);
void unwatchFile(FrameLane* lane);

// `firstFrame` and every frame after it in the file behind `file` have
// changed (a write of that frame, or a cut to that many frames).
void noteFileChange(OxmHandle file, uint32_t firstFrame);

}  // namespace oxm

#endif
