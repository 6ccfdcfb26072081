// oxmlib2.Clip: a clip file or a still image, opened for reading ("r") or,
// for clip files, for reading and writing ("r+").
#ifndef OXMLIB2_PYTHON_CLIP_H
#define OXMLIB2_PYTHON_CLIP_H

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>

#include "clip_format.h"
#include "file_clip.h"
#include "still_image.h"

namespace oxmpy {

// While the clip is open, exactly one of file_ and still_ is set, since the constructor either
// sets one or throws. close() clears both, which is what closed() tests. Shape, rates and cadence
// are set only by the constructor and stay readable after close.
class Clip {
public:
    Clip(pybind11::object path, const std::string& mode);

    pybind11::object path() const { return path_; }
    const std::string& mode() const { return mode_; }
    // Reports "clip" once closed, since still_ is then null.
    std::string kind() const { return still_ ? "still" : "clip"; }
    bool closed() const { return !file_ && !still_; }

    uint32_t width() const { return shape_.width; }
    uint32_t lines() const;
    uint32_t fields() const { return still_ ? 1 : 2; }
    pybind11::object rate() const;
    pybind11::object fieldRate() const;
    uint64_t frames() const;
    uint64_t samples() const;
    bool hasVideo() const { return shape_.role[kVideo1].present; }
    bool hasKey() const { return shape_.role[kKey1].present; }
    bool hasAudio() const { return shape_.role[kAudio].present; }
    pybind11::tuple cadence() const;
    pybind11::object format() const;
    std::string fieldOrder() const;

    pybind11::object read(int64_t frame, bool raw, pybind11::object out) const;
    pybind11::object readWoven(int64_t frame, pybind11::object out, bool key) const;
    pybind11::object readAudio(int64_t first, int64_t count, int bits) const;
    void write(int64_t frame, pybind11::object field1, pybind11::object field2, pybind11::object key1,
               pybind11::object key2, pybind11::object audio);
    void writeAudio(int64_t first, pybind11::object samples);
    void close();
    std::string repr() const;

private:
    std::shared_ptr<FileClip> openFile() const;  // ValueError once closed
    std::shared_ptr<FileClip> openForWriting() const;  // also oxmlib2.Error for a still or mode "r"
    uint32_t frameIndex(int64_t frame, uint64_t count) const;
    OxmClipFormat rawFormat() const;
    pybind11::object readInto(uint32_t frame, pybind11::object out) const;

    // The Python path as given, or its os.fspath result; name_ is the string handed to the
    // library.
    pybind11::object path_;
    std::string name_;
    std::string mode_;
    ClipShape shape_;
    // Fields per second as the file reports them, or 1.0 for a still. The value is compared with
    // rateNum_ × fields / rateDen_ to decide whether to show the exact ratio.
    double fieldRate_ = 0;
    uint32_t rateNum_ = 1, rateDen_ = 1;  // frames per second as the library's format gives them
    // Audio samples of frames with n % 5 equal to 0 to 4, copied from the file at open; all zero
    // for a still.
    uint32_t cadence_[5] = {};
    std::shared_ptr<FileClip> file_;
    std::shared_ptr<const StillImage> still_;
};

void addClip(pybind11::module_& m);

}  // namespace oxmpy

#endif
