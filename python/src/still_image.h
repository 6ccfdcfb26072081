// A still image read as a one-frame clip. The library offers stills through
// its flat interface only: the image is decoded there once, when the Clip
// opens, held here, and its entry in the library's open-file cache is closed
// again at once, so the Clip holds no library state.
#ifndef OXMLIB2_PYTHON_STILL_IMAGE_H
#define OXMLIB2_PYTHON_STILL_IMAGE_H

#include <memory>
#include <string>

#include "OxmFile.h"
#include "frame_record.h"

namespace oxmpy {

class StillImage {
public:
    // Throws LibraryError when the library cannot open or decode the image.
    // Needs no GIL.
    explicit StillImage(const std::string& name);

    const ClipShape& shape() const { return shape_; }
    const OxmClipFormat& format() const { return format_; }
    const std::shared_ptr<BlockRecycler>& recycler() const { return recycler_; }
    // The picture (and key) as decoded, for copies.
    const FrameBlock& picture() const { return picture_; }
    // A fresh block holding the picture (and the key, for images with alpha).
    FrameBlock copy() const;
    // The picture (and key) into the caller's buffers of the picture's size; null: left out.
    void copyInto(void* picture, void* key) const;

private:
    ClipShape shape_;
    OxmClipFormat format_{};
    FrameBlock picture_;
    std::shared_ptr<BlockRecycler> recycler_;
};

}  // namespace oxmpy

#endif
