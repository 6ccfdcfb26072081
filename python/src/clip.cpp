/*
 * Implements the Clip object behind oxmlib2.Clip. The constructor asks IsOxm what kind of file the
 * name is, then opens either a FileClip (mode "r" or "r+") or a read-only StillImage, and stores
 * its shape, rates and audio cadence. Calls that touch the file go through openFile or
 * openForWriting, which raise ValueError on a closed clip. Each one takes its own shared_ptr copy
 * of the file or still before it releases the GIL, so a close() on another thread only drops the
 * member while the running transfer keeps its reference. Arrays handed in from Python are checked
 * for dtype, shape, layout, writeability and overlap under the GIL, before any file work starts.
 */
#include "clip.h"

#include <pybind11/numpy.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "OxmFile.h"
#include "array_checks.h"
#include "file_path.h"
#include "library_error.h"

namespace py = pybind11;

namespace oxmpy {

namespace {

// The highest frame index write() accepts, one below the all-bits-set value. Frames up to it may
// lie past the clip's end, and writing one lengthens the clip.
constexpr uint32_t kLastFrame = 0xFFFFFFFEu;  // all bits set means "not known" to the clip object

// The room behind out.audio: a view that read() returned (or any view that
// starts where its writeable, C-contiguous base starts) stands for the whole
// base, so that frame = read(n, out=frame) goes on through cadences whose
// frames differ in samples (1601 and 1602 at 30000/1001).
py::array audioCapacity(const py::array& audio) {
    // A view made by numpy slicing, or one that read() returned, has the full array as its base.
    // An array that owns its memory gives a null base and is taken as it is.
    const py::object base = audio.base();
    if (!base || !py::isinstance<py::array>(base)) return audio;
    const auto whole = base.cast<py::array>();
    // The base stands in only when the view begins at the base's first byte, so the room counted
    // from the view's start is the base's whole size. A base that starts earlier, is not
    // C-contiguous, is read-only or is smaller falls back to the view. Example: a (1601, 2) int32
    // view over a 1602-row base offers the base's 12816 bytes, which is room for 1602 samples.
    if (whole.data() != audio.data() || !(whole.flags() & py::array::c_style) || !whole.writeable() ||
        whole.nbytes() < audio.nbytes()) {
        return audio;
    }
    return whole;
}

// The field rate as the ratio of the library's format (60000/1001, not the
// double nearest it); a rate that is not the format's (a clip whose rate
// nothing fixes) shows as it is held.
py::object fraction(double value, uint32_t fieldsTimesNum, uint32_t den) {
    // fractions.Fraction is looked up on each call, under the GIL the caller holds.
    py::object Fraction = py::module_::import("fractions").attr("Fraction");
    // The exact ratio is used only when the stored double equals it. For a 30000/1001 clip with
    // two fields, fieldsTimesNum is 60000, and 60000.0/1001 matches, giving Fraction(60000, 1001).
    // Otherwise Fraction(value) turns the double into its exact binary fraction. A zero den always
    // takes that second path.
    if (den != 0 && value == static_cast<double>(fieldsTimesNum) / den) return Fraction(fieldsTimesNum, den);
    return Fraction(value);
}

}  // namespace

Clip::Clip(py::object path, const std::string& mode) : mode_(mode) {
    // Only these two modes exist, and a bad one is echoed in the ValueError.
    if (mode != "r" && mode != "r+") throw py::value_error("mode must be 'r' or 'r+', not '" + mode + "'");
    // name_ is the string the library opens; path_ keeps the Python object for the path property
    // and repr.
    name_ = fileNameOf(path);
    if (py::isinstance<py::str>(path) || py::isinstance<py::bytes>(path)) {
        path_ = path;
    } else {
        // A path-like object is stored as os.fspath returns it, so path shows a str or bytes
        // rather than the object.
        path_ = py::module_::import("os").attr("fspath")(path);
    }
    const bool writable = mode == "r+";
    // Probing and opening the file may block, so the rest of the constructor runs without the GIL.
    py::gil_scoped_release nogil;
    const OXMLIB_TYPE type = IsOxm(name_.c_str());
    // A still is refused in "r+" with EROFS before it is loaded. Its field rate is fixed at 1.0,
    // while the rate ratio comes from the still's own format.
    if (type == OXMLIB_TYPE_STILL) {
        if (writable) throw LibraryError("a still image is read-only: open it with mode 'r'", "", name_, EROFS);
        auto still = std::make_shared<const StillImage>(name_);
        shape_ = still->shape();
        fieldRate_ = 1.0;
        rateNum_ = still->format().rateNum;
        rateDen_ = still->format().rateDen;
        still_ = std::move(still);
    } else if (type == OXMLIB_TYPE_CLIP) {
        // The clip's shape, field rate, format ratio and five-frame cadence are copied once here.
        // Later calls read them from these members without asking the file.
        auto file = std::make_shared<FileClip>(name_, writable);
        shape_ = file->shape();
        fieldRate_ = file->fieldRate();
        const OxmClipFormat format = file->format();
        rateNum_ = format.rateNum;
        rateDen_ = format.rateDen;
        std::memcpy(cadence_, file->cadence(), sizeof cadence_);
        file_ = std::move(file);
    } else {
        // When the name is neither kind, a problem existingFileProblem finds with the file
        // (checked for the access the mode needs) is raised through openFailure instead of the
        // generic message below.
        if (const int problem = existingFileProblem(name_, writable)) {
            throw openFailure(name_, problem);
        }
        throw LibraryError("neither a clip file nor a still image the library reads", "", name_);
    }
}

// Returns file_, which is null for an open still, so callers tell the kinds apart by still_.
// Calling this first makes a closed clip raise ValueError before any member is used.
std::shared_ptr<FileClip> Clip::openFile() const {
    if (closed()) throw py::value_error("I/O operation on a closed clip");
    return file_;
}

// The checks run in this order: an open still raises EROFS, a closed clip (still_ is then null)
// raises openFile's ValueError, and an open clip in mode "r" raises EBADF.
std::shared_ptr<FileClip> Clip::openForWriting() const {
    if (still_) throw LibraryError("a still image is read-only", "", name_, EROFS);
    auto file = openFile();
    if (mode_ != "r+") {
        throw LibraryError("the clip was opened read-only: open it with mode 'r+' to write", "", name_, EBADF);
    }
    return file;
}

// Field lines come from the first present role from kVideo1 to kKey2, so a clip with a key but no
// video still reports the key's lines. A clip of audio only gives 0.
uint32_t Clip::lines() const {
    for (int r = kVideo1; r <= kKey2; ++r) {
        if (shape_.role[r].present) return shape_.role[r].lines;
    }
    return 0;
}

// The frame ratio's numerator times fields() gives the field rate's numerator: 30000 × 2 = 60000
// for a clip, rateNum × 1 for a still. rate() then divides the Fraction by fields, so 60000/1001
// becomes 30000/1001.
py::object Clip::fieldRate() const { return fraction(fieldRate_, rateNum_ * fields(), rateDen_); }
py::object Clip::rate() const { return fieldRate() / py::int_(fields()); }

// A closed clip raises first. A still always counts one frame, while a clip asks the file each
// time, so frames written past the end show at once.
uint64_t Clip::frames() const {
    auto file = openFile();
    if (!file) return 1;  // a still
    py::gil_scoped_release nogil;
    return file->frames();
}

// A still has no audio and gives 0; a clip asks the file on each call.
uint64_t Clip::samples() const {
    auto file = openFile();
    if (!file) return 0;
    py::gil_scoped_release nogil;
    return file->samples();
}

// The cadence was copied at open; a clip without audio gives an empty tuple rather than its zeros.
py::tuple Clip::cadence() const {
    if (!hasAudio()) return py::tuple();
    return py::make_tuple(cadence_[0], cadence_[1], cadence_[2], cadence_[3], cadence_[4]);
}

// Negative frames count from the end. With count 10, -1 becomes 9 and -10 becomes 0, while -11
// (still negative after adding) and 10 both raise IndexError quoting the number as asked.
uint32_t Clip::frameIndex(int64_t frame, uint64_t count) const {
    const int64_t asked = frame;
    if (frame < 0) frame += static_cast<int64_t>(count);
    if (frame < 0 || static_cast<uint64_t>(frame) >= count) {
        throw py::index_error("frame " + std::to_string(asked) + " is outside the " + kind() + "'s " +
                              std::to_string(count) + " frames");
    }
    return static_cast<uint32_t>(frame);
}

// The format is asked afresh each time, since writing can change the file's frame count; a still
// gives its own format.
OxmClipFormat Clip::rawFormat() const {
    auto file = openFile();
    if (!file) return still_->format();
    py::gil_scoped_release nogil;
    return file->format();
}

py::object Clip::format() const { return py::cast(formatRecordOf(rawFormat())); }

std::string Clip::fieldOrder() const { return fieldOrderName(rawFormat().fieldOrder); }

// A woven frame: the picture (lines, width, 2) or the key (lines, width) of
// the whole frame. An out= array may be a view into a larger picture: its
// rows must each be contiguous, at any distance apart.
py::object Clip::readWoven(int64_t frame, py::object out, bool key) const {
    // Local copies of the file and still pointers keep them alive through the GIL-free read even
    // if close() runs meanwhile. rawFormat supplies the frame count, the frame lines and the
    // width.
    auto file = openFile();
    auto still = still_;
    const OxmClipFormat f = rawFormat();
    const uint32_t n = frameIndex(frame, f.frames);
    // A given uint8 out decides between picture and key by its rank. Two dimensions mean the key,
    // so key=False with a 2-D out reads the key, while key=True with a 3-D out is refused. Other
    // out objects are left to arrayOf below.
    if (!out.is_none() && isArrayOf<uint8_t>(out)) {
        const bool keyShaped = out.cast<py::array>().ndim() == 2;
        if (key && !keyShaped) throw py::value_error("key=True reads into an out of shape (lines, width)");
        key = keyShaped;
    }
    // This uses the kind settled above, so a 2-D out on a clip without a key fails here.
    if (key ? !hasKey() : !hasVideo()) {
        throw py::value_error("the " + kind() + " has no " + (key ? "key" : "pictures") + " to weave");
    }
    const py::ssize_t lines = f.frameLines, width = f.width;
    const char* name = key ? "out (a key)" : "out (a picture)";
    py::array target;
    if (out.is_none()) {
        target = key ? py::array(py::array_t<uint8_t>({lines, width}))
                     : py::array(py::array_t<uint8_t>({lines, width, py::ssize_t(2)}));
    } else {
        target = arrayOf<uint8_t>(out, "out");
        const std::vector<py::ssize_t> wanted =
            key ? std::vector<py::ssize_t>{lines, width} : std::vector<py::ssize_t>{lines, width, 2};
        if (shapeOf(target) != wanted) {
            throw py::value_error(std::string(name) + " must have shape " + shapeText(wanted) + ", not " +
                                  shapeText(shapeOf(target)));
        }
        // Each row must be contiguous inside: stride 1 for key bytes, or 2 then 1 for the
        // picture's byte pairs. Each row must also start at least one row's bytes after the last.
        // Example: a view big[:, :720] of a (486, 1920, 2) uint8 array has strides (3840, 2, 1)
        // and passes, since 3840 ≥ 1440.
        const bool rowsWhole = key ? target.strides(1) == 1 : target.strides(1) == 2 && target.strides(2) == 1;
        if (!rowsWhole || target.strides(0) < (key ? width : 2 * width)) {
            throw py::value_error(std::string(name) + ": each row must be contiguous and the rows must not overlap");
        }
        requireWriteable(target, "out");
    }
    // The pointer and row stride are taken while the GIL is held; each row y is then written at
    // rows + y × stride.
    void* rows = target.mutable_data();
    const auto stride = static_cast<uint64_t>(target.strides(0));
    {
        py::gil_scoped_release nogil;
        if (still) {
            // A still is its one progressive picture.
            const size_t row = size_t(width) * (key ? 1 : kVideoBytesPerPixel);
            const unsigned char* from = still->picture().part(key ? kKey1 : kVideo1);
            for (py::ssize_t y = 0; y < lines; ++y) {
                std::memcpy(static_cast<unsigned char*>(rows) + size_t(y) * stride, from + size_t(y) * row, row);
            }
        } else {
            file->readWoven(n, key, rows, stride);
        }
    }
    // Returns the array that was given (or the new one), not a copy.
    return std::move(target);
}

py::object Clip::read(int64_t frame, bool raw, py::object out) const {
    auto file = openFile();
    auto still = still_;
    // With out given, the frame is checked against 1 for a still or against the file's count, then
    // read into the caller's arrays by readInto.
    if (!out.is_none()) return readInto(frameIndex(frame, still ? 1 : file->frames()), out);
    FrameBlock block;
    // The recycler is taken under the GIL and passed with the block to makeFrame.
    std::shared_ptr<BlockRecycler> home = still ? still->recycler() : file->recycler();
    {
        py::gil_scoped_release nogil;
        // A still has exactly one frame; frameIndex is still called so that any frame other than 0
        // or -1 raises IndexError.
        if (still) {
            frameIndex(frame, 1);
            block = still->copy();
        } else {
            block = file->read(frameIndex(frame, file->frames()));
        }
    }
    return makeFrame(std::move(block), shape_, raw, std::move(home));
}

// read(n, out=frame): every array is checked before anything is read.
py::object Clip::readInto(uint32_t frame, py::object out) const {
    auto file = openFile();
    auto still = still_;
    // out is read as a tuple of five items, one per role in the order of kNames; None skips that
    // role.
    const py::tuple given = py::tuple(out);
    if (given.size() != kRoleCount) {
        throw py::type_error("out must be an oxmlib2.Frame (field1, field2, key1, key2, audio)");
    }
    static const char* const kNames[kRoleCount] = {"out.field1", "out.field2", "out.key1", "out.key2", "out.audio"};
    void* parts[kRoleCount] = {};
    bool direct[kRoleCount] = {};
    // The number of stereo samples the audio array's room holds, counted over its base by
    // audioCapacity; it stays 0 when no audio is wanted.
    uint64_t audioRoom = 0;
    const py::ssize_t width = shape_.width;
    std::vector<py::object> arrays(kRoleCount);  // null for a part not given
    for (int r = 0; r < kRoleCount; ++r) {
        if (given[r].is_none()) continue;
        const RoleShape& role = shape_.role[r];
        // An array given for a part the clip lacks is an error, not ignored.
        if (!role.present) throw py::value_error(std::string(kNames[r]) + ": the " + kind() + " has no " + roleName(r));
        const py::ssize_t lines = role.lines;
        py::array array;
        if (r == kAudio) {
            array = arrayOf<int32_t>(given[r], kNames[r]);
            if (array.ndim() != 2 || array.shape(1) != 2) {
                throw py::value_error(std::string(kNames[r]) + " must have shape (samples, 2), not " +
                                      shapeText(shapeOf(array)));
            }
            requireContiguous(array, kNames[r]);
            // From here the audio array may be the whole base behind the view, and its room, the
            // overlap check and the returned view all use that base. Each stereo sample takes 8
            // bytes, so a 1602-row base gives audioRoom 1602.
            array = audioCapacity(array);
            audioRoom = static_cast<uint64_t>(array.nbytes()) / (2 * sizeof(int32_t));
        } else if (r == kKey1 || r == kKey2) {
            array = arrayShaped<uint8_t>(given[r], kNames[r], {{lines, width}});
        } else {
            // Picture fields take either the (lines, width, 2) pixel layout or the raw (lines, 2 ×
            // width) one; both hold the same bytes.
            array = arrayShaped<uint8_t>(given[r], kNames[r], {{lines, width, 2}, {lines, 2 * width}});
        }
        requireWriteable(array, kNames[r]);
        parts[r] = array.mutable_data();
        // direct marks a picture or key array that can take the whole chunk in place: at least
        // chunkSize bytes long and aligned to kBlockAlignment. The file's readInto decides how to
        // fill the others. Audio is never direct.
        direct[r] = r != kAudio && static_cast<uint64_t>(array.nbytes()) >= role.chunkSize &&
                    reinterpret_cast<uintptr_t>(parts[r]) % kBlockAlignment == 0;
        arrays[r] = array;
    }
    // Every pair of given arrays is compared by byte range: [a, a+na) and [b, b+nb) overlap when a
    // < b+nb and b < a+na. Arrays that merely touch (a+na == b) pass.
    for (int r = 0; r < kRoleCount; ++r) {
        for (int q = r + 1; q < kRoleCount && arrays[r]; ++q) {
            if (!arrays[q]) continue;
            const py::array one = arrays[r].cast<py::array>(), other = arrays[q].cast<py::array>();
            const auto* a = static_cast<const unsigned char*>(one.data());
            const auto* b = static_cast<const unsigned char*>(other.data());
            if (a < b + other.nbytes() && b < a + one.nbytes()) {
                throw py::value_error(std::string(kNames[r]) + " and " + kNames[q] + " overlap");
            }
        }
    }
    // The samples the file put into audio for this frame; this stays 0 for a still.
    uint32_t samples = 0;
    {
        py::gil_scoped_release nogil;
        if (still) {
            // A still fills only its picture and key. Its other roles are absent, so arrays given
            // for them were refused above.
            still->copyInto(parts[kVideo1], parts[kKey1]);
        } else {
            samples = file->readInto(frame, parts, direct, audioRoom);
        }
    }
    py::object result[kRoleCount];
    for (int r = 0; r < kRoleCount; ++r) result[r] = arrays[r] ? arrays[r] : py::object(py::none());
    // The audio view has samples rows from the base's first byte and keeps arrays[kAudio] (the
    // base) as its owner. Passing this view back as out lets audioCapacity find the same base
    // again.
    if (arrays[kAudio]) {
        // The frame's samples, over the whole room: the next frame may hold more.
        result[kAudio] = py::array_t<int32_t>({py::ssize_t(samples), py::ssize_t(2)},
                                              static_cast<int32_t*>(parts[kAudio]), arrays[kAudio]);
    }
    // frameType() builds the Frame from the five parts in role order.
    return frameType()(result[0], result[1], result[2], result[3], result[4]);
}

py::object Clip::readAudio(int64_t first, int64_t count, int bits) const {
    auto file = openFile();
    // Arguments are checked in this order: bits, audio present, signs, then a count that fits the
    // 32-bit count passed to the library.
    if (bits != 16 && bits != 32) throw py::value_error("bits must be 16 or 32, not " + std::to_string(bits));
    if (!hasAudio()) throw py::value_error("the " + kind() + " has no audio");
    if (first < 0 || count < 0) throw py::value_error("first and count must not be negative");
    if (count > int64_t(UINT32_MAX)) throw py::value_error("count must be below 2**32 samples");
    // The total is asked from the file afresh.
    const uint64_t total = samples();
    // Both are below 2**63, so their sum fits 64 unsigned bits.
    const uint64_t end = uint64_t(first) + uint64_t(count);
    // Example: first 100 and count 50 in a clip of 120 samples give end 150 > 120, which raises
    // IndexError. First 120 with count 0 passes, with end 120.
    if (end > total) {
        throw py::index_error("samples " + std::to_string(first) + " to " + std::to_string(end) +
                              " (exclusive) lie outside the clip's " + std::to_string(total) + " samples");
    }
    py::array out = bits == 32 ? py::array(py::array_t<int32_t>({py::ssize_t(count), py::ssize_t(2)}))
                               : py::array(py::array_t<int16_t>({py::ssize_t(count), py::ssize_t(2)}));
    // An empty request returns a (0, 2) array without calling the library.
    if (count == 0) return std::move(out);
    // The output pointer is taken under the GIL; the new array stays referenced here through the
    // read.
    void* at = out.mutable_data();
    {
        py::gil_scoped_release nogil;
        file->readAudio(first, static_cast<uint32_t>(count), bits, at);
    }
    return std::move(out);
}

void Clip::writeAudio(int64_t first, py::object samples) {
    // openForWriting runs before the samples are examined, so a still, a closed clip or mode "r"
    // is reported first.
    auto file = openForWriting();
    if (!hasAudio()) throw py::value_error("the " + kind() + " has no audio");
    if (first < 0) throw py::value_error("first must not be negative");
    // int16 samples are the upper 16 bits of the values the clip stores, as
    // read_audio(bits=16) gives them; int32 ones are stored as they are.
    const bool narrow = isArrayOf<int16_t>(samples);
    // Anything that is not an int16 array goes to arrayOf<int32_t>, which raises for a wrong
    // dtype.
    const py::array array = narrow ? arrayOf<int16_t>(samples, "samples") : arrayOf<int32_t>(samples, "samples");
    if (array.ndim() != 2 || array.shape(1) != 2) {
        throw py::value_error("samples must have shape (count, 2), not " + shapeText(shapeOf(array)));
    }
    requireContiguous(array, "samples");
    const py::ssize_t count = array.shape(0);
    if (count > py::ssize_t(UINT32_MAX)) throw py::value_error("samples must hold fewer than 2**32 samples");
    // Zero rows write nothing.
    if (count == 0) return;
    std::vector<int32_t> widened;
    const int32_t* values = static_cast<const int32_t*>(array.data());
    if (narrow) {
        const auto* narrowValues = static_cast<const int16_t*>(array.data());
        widened.resize(2 * static_cast<size_t>(count));
        for (size_t i = 0; i < widened.size(); ++i) {
            // The int16 value passes through uint16 and uint32, so the shift acts on its bit
            // pattern rather than on a negative signed number. -1 becomes -65536 and 1 becomes
            // 65536, with the lower 16 bits zero.
            widened[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(narrowValues[i])) << 16);
        }
        values = widened.data();
    }
    // widened and array are both still in scope, so the values they hold outlive the GIL-free
    // write.
    py::gil_scoped_release nogil;
    file->writeAudio(first, static_cast<uint32_t>(count), values);
}

void Clip::write(int64_t frame, py::object field1, py::object field2, py::object key1, py::object key2,
                 py::object audio) {
    auto file = openForWriting();
    const py::object given[kRoleCount] = {field1, field2, key1, key2, audio};
    bool any = false;
    // A call with all five parts None is refused rather than doing nothing.
    for (const auto& g : given) any = any || !g.is_none();
    if (!any) throw py::value_error("write() needs at least one of field1, field2, key1, key2, audio");
    // Only a negative frame is checked against the present frame count, so -1 is the last frame. A
    // non-negative frame may lie past the end, up to kLastFrame.
    if (frame < 0) {
        uint64_t count = frames();
        frame = static_cast<int64_t>(frameIndex(frame, count));
    }
    if (frame > int64_t(kLastFrame)) {
        throw py::index_error("frame " + std::to_string(frame) + " is beyond the last frame a clip can hold");
    }
    const auto n = static_cast<uint32_t>(frame);

    std::vector<py::array> held;     // the caller's arrays, alive until the write ends
    py::object audioArray;  // null until audio is given (a default py::array would be an empty array)
    uint32_t audioSamples = 0;
    std::vector<AlignedBlock> staged;  // whole chunks made from arrays that are not one
    const void* parts[kRoleCount] = {};
    const py::ssize_t width = shape_.width;
    for (int r = 0; r < kRoleCount; ++r) {
        if (given[r].is_none()) continue;
        const RoleShape& role = shape_.role[r];
        if (!role.present) throw py::value_error(std::string("this clip has no ") + roleName(r));
        const py::ssize_t lines = role.lines;
        py::array array;
        size_t dataBytes = 0;
        if (r == kAudio) {
            // The library lays the frame's audio chunk, header and all, from
            // the samples (written after the pictures, below).
            const uint32_t samples = cadence_[n % 5];
            // The audio must have exactly the frame's cadence count of rows; frame 7, for example,
            // needs cadence_[2] rows. It is only checked and held here, and no parts entry is set
            // for it.
            audioArray = arrayShaped<int32_t>(given[r], "audio", {{py::ssize_t(samples), 2}});
            audioSamples = samples;
            continue;
        }
        if (r == kKey1 || r == kKey2) {
            array = arrayShaped<uint8_t>(given[r], roleName(r), {{lines, width}});
        } else {
            array = arrayShaped<uint8_t>(given[r], roleName(r), {{lines, width, 2}, {lines, 2 * width}});
        }
        dataBytes = static_cast<size_t>(array.nbytes());
        const auto address = reinterpret_cast<uintptr_t>(array.data());
        if (dataBytes == role.chunkSize && address % kBlockAlignment == 0) {
            parts[r] = array.data();  // a whole chunk, page-aligned: straight to the file
        } else {
            // Any other array is copied into a zero-filled aligned chunk of chunkSize bytes, so
            // chunk bytes past the array's data stay zero. staged keeps these chunks until the
            // write ends.
            AlignedBlock chunk(role.chunkSize, Fill::Zeros);
            std::memcpy(chunk.data(), array.data(), dataBytes);
            parts[r] = chunk.data();
            staged.push_back(std::move(chunk));
        }
        // held keeps each array, and so the memory parts may point into, referenced across the
        // GIL-free write.
        held.push_back(std::move(array));
    }
    // The first sample of frame n: whole cadences, then the frames before it in its own.
    uint64_t firstSample = uint64_t(n / 5) * (uint64_t(cadence_[0]) + cadence_[1] + cadence_[2] + cadence_[3] + cadence_[4]);
    // Example: frame 7 is one whole cadence in (7 / 5 = 1). firstSample is then the sum of all
    // five entries plus cadence_[0] and cadence_[1] for frames 5 and 6. It is computed even when
    // no audio is given.
    for (uint32_t k = 0; k < n % 5; ++k) firstSample += cadence_[k];
    const auto* audioValues = audioArray ? static_cast<const int32_t*>(audioArray.cast<py::array>().data()) : nullptr;
    bool pictures = false;
    // All given picture and key chunks go into one file->write call, made only when at least one
    // was given; audio alone skips it.
    for (int r = kVideo1; r <= kKey2; ++r) pictures = pictures || parts[r] != nullptr;
    py::gil_scoped_release nogil;
    if (pictures) file->write(n, parts);
    // Audio follows the pictures, as a sample write starting at the frame's first sample.
    if (audioValues != nullptr) file->writeAudio(static_cast<int64_t>(firstSample), audioSamples, audioValues);
}

void Clip::close() {
    // Reads in flight hold their own references; the files close when the
    // last of them ends. Closing them is file work: done without the GIL,
    // after the members are cleared under it.
    std::shared_ptr<FileClip> file = std::move(file_);
    std::shared_ptr<const StillImage> still = std::move(still_);
    file_.reset();
    still_.reset();
    py::gil_scoped_release nogil;
    file.reset();
    still.reset();
}

// Builds text such as <oxmlib2.Clip 'x' mode='r' clip 720x243 30000/1001 fps, 10 frames, key,
// audio>. A closed clip shows only path, mode and closed, because frames() would raise on it.
std::string Clip::repr() const {
    std::string text = "<oxmlib2.Clip " + py::repr(path_).cast<std::string>() + " mode='" + mode_ + "'";
    if (closed()) return text + " closed>";
    text += " " + kind();
    // The size is left out for a clip of audio only, whose width is 0.
    if (shape_.width != 0) text += " " + std::to_string(shape_.width) + "x" + std::to_string(lines());
    text += " " + py::str(rate()).cast<std::string>() + " fps, " + std::to_string(frames()) + " frames";
    if (hasKey()) text += ", key";
    if (hasAudio()) text += ", audio";
    return text + ">";
}

}  // namespace oxmpy
