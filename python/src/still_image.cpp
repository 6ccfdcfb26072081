/*
 * Decodes a still image once through the library's flat calls into an aligned FrameBlock and keeps
 * it for copies. The constructor checks the file, reads its properties and format, and builds a
 * ClipShape with one video role and a key role when the image has one. It then lays out the block
 * and reads frame 0 into it. CacheEntryCloser closes the library's cache entry on every exit. copy
 * hands out a recycled block with the same bytes; copyInto fills buffers the caller owns.
 */
#include "still_image.h"

#include <cstring>

#include "OxmFile.h"
#include "file_path.h"
#include "library_error.h"

namespace oxmpy {

namespace {

constexpr uint32_t kMaxStillSide = 16384;  // the library refuses larger stills

// Takes the still out of the library's open-file cache when the load ends,
// however it ends.
struct CacheEntryCloser {
    // This is a reference: the name must outlive the closer, which it does as the constructor's
    // own parameter.
    const std::string& name;
    ~CacheEntryCloser() {
        // Anything CloseOxmFile throws is swallowed, because an exception leaving a destructor
        // during unwinding would end the program.
        try {
            CloseOxmFile(name.c_str());
        } catch (...) {
        }
    }
};

}  // namespace

StillImage::StillImage(const std::string& name) {
    // A missing, folder or unreadable file fails here with the library's own text, before any
    // properties are asked for.
    if (const int problem = existingFileProblem(name, false)) {
        throw openFailure(name, problem);
    }
    FailureText text;
    // It is made after the snapshot and before the first library call, so every throw below also
    // closes the cache entry.
    CacheEntryCloser closer{name};
    bool hasVideo = false, fielded = false, hasKey = false, hasAudio = false;
    uint32_t width = 0, height = 0, sampleRate = 0;
    double rate = 0;
    bool ok = false;
    try {
        ok = GetOxmProperties(name.c_str(), &hasVideo, &width, &height, &rate, &fielded, &hasKey, &hasAudio,
                              &sampleRate);
    } catch (const char* message) {
        throw LibraryError(message, text.since(name), name);
    }
    if (!ok) throw LibraryError("the library cannot open the still image", text.since(name), name);
    format_.size = sizeof format_;
    if (!GetOxmFormat(name.c_str(), &format_)) {
        throw LibraryError("the library gives no format for the still image", text.since(name), name);
    }
    // Fields, audio or no video describe a clip, not the still that was probed.
    if (fielded || hasAudio || !hasVideo) {
        throw LibraryError("the file changed from a still image to a clip while it was opened", "", name);
    }
    // A side of 0 or above 16384 is refused; for example 20000 x 100 fails here.
    if (width == 0 || height == 0 || width > kMaxStillSide || height > kMaxStillSide) {
        throw LibraryError("the still image's size " + std::to_string(width) + " x " + std::to_string(height) +
                               " is not one the library reads",
                           text.since(name), name);
    }
    shape_.width = width;
    // For 1920 x 1080 the video chunk is 1920 * 1080 * 2 = 4147200 bytes and the key chunk, when
    // there is one, 2073600.
    shape_.role[kVideo1] = RoleShape{true, width * height * kVideoBytesPerPixel, height};
    shape_.role[kKey1] = RoleShape{hasKey, hasKey ? width * height : 0, height};
    const FrameLayout layout = layOutFrame(shape_);
    // The block starts zeroed, and the recycler hands out blocks of the same total, so copy can
    // fill any block it gets.
    picture_ = FrameBlock(layout, AlignedBlock(layout.total, Fill::Zeros));
    recycler_ = std::make_shared<BlockRecycler>(layout.total);
    try {
        // Only the first video and key buffers are given; the second ones and audio stay null for
        // a still.
        ok = ReadOxmFile(name.c_str(), 0, picture_.part(kVideo1), nullptr, hasKey ? picture_.part(kKey1) : nullptr,
                         nullptr, nullptr, false);
    } catch (const char* message) {
        throw LibraryError(message, text.since(name), name);
    }
    if (!ok) throw LibraryError("the still image's picture cannot be decoded", text.since(name), name);
}

void StillImage::copyInto(void* picture, void* key) const {
    // pixels = width * lines: the picture takes twice that many bytes, the key once.
    const size_t pixels = size_t{shape_.width} * shape_.role[kVideo1].lines;
    if (picture != nullptr) std::memcpy(picture, picture_.part(kVideo1), pixels * kVideoBytesPerPixel);
    if (key != nullptr && shape_.role[kKey1].present) std::memcpy(key, picture_.part(kKey1), pixels);
}

FrameBlock StillImage::copy() const {
    // The whole block is copied, padding too, so the same layout offsets hold in the copy.
    FrameBlock block(picture_.layout, recycler_->take());
    std::memcpy(block.block.data(), picture_.block.data(), picture_.layout.total);
    return block;
}

}  // namespace oxmpy
