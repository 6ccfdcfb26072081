// The Python face of oxmlib2.Clip: methods, properties, the context manager
// and iteration over frames.
#include <pybind11/pybind11.h>

#include "clip.h"

namespace py = pybind11;

namespace oxmpy {

namespace {

// Iterates over frames of a clip, reading each as it is reached: all of
// them (to the end the clip has when the step is taken), or a slice's.
struct FrameIterator {
    // The Clip, held as a Python reference so the clip object stays alive as long as the iterator.
    py::object clip;
    // The next frame index, moved by step after each read.
    int64_t next = 0;
    // The exclusive end of a slice; not used when toEnd is set.
    int64_t stop = 0;
    int64_t step = 1;
    // True for plain iteration: the end is re-read from the clip's frame count at every step, so
    // frames written during the loop are reached. Slices fix their end when made.
    bool toEnd = true;
};

// Serves next() for both iterator kinds: it checks that the clip is open, settles the end, and
// reads one frame.
py::object nextFrame(FrameIterator& it) {
    Clip& clip = it.clip.cast<Clip&>();
    // A clip closed under a running loop, or an iterator kept past its
    // with block, says so rather than ending quietly.
    if (clip.closed()) throw py::value_error("I/O operation on a closed clip");
    const int64_t stop = it.toEnd ? static_cast<int64_t>(clip.frames()) : it.stop;
    // A positive step stops once next reaches stop, a negative one once it falls to stop.
    // clip[8:2:-3] yields frames 8 and 5, then stops at 2.
    if (it.step > 0 ? it.next >= stop : it.next <= stop) throw py::stop_iteration();
    const int64_t n = it.next;
    // next moves before the read, so after a frame that raises, the following next() call goes on
    // to the one after it.
    it.next += it.step;
    // Each frame is read as read(n) does with its default arguments.
    return clip.read(n, false, py::none());
}

// clip[n] reads frame n (negative from the end); clip[a:b:c] gives an
// iterator over those frames, read as they are reached.
py::object item(py::object self, py::object index) {
    // self stays a py::object so that a slice iterator can hold the clip.
    Clip& clip = self.cast<Clip&>();
    if (py::isinstance<py::slice>(index)) {
        py::ssize_t start = 0, stop = 0, step = 0, length = 0;
        // The slice is resolved against the frame count at this moment, with Python's rules for
        // negative and missing bounds. compute returning false means Python has already set an
        // error, which error_already_set raises.
        if (!index.cast<py::slice>().compute(static_cast<py::ssize_t>(clip.frames()), &start, &stop, &step, &length)) {
            throw py::error_already_set();
        }
        // toEnd is false, so this iterator keeps the resolved stop even if the clip grows.
        return py::cast(FrameIterator{self, start, stop, step, false});
    }
    // Any object with __index__, a numpy integer as well as an int, is accepted; floats and others
    // get a TypeError naming their type.
    if (!PyIndex_Check(index.ptr())) {
        throw py::type_error(std::string("clip indices must be integers or slices, not ") + Py_TYPE(index.ptr())->tp_name);
    }
    // PyNumber_Index returns a new reference, which reinterpret_steal takes over.
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(index.ptr()));
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    // An integer beyond 64 signed bits cannot name a frame and raises IndexError, as an
    // out-of-range frame would in read.
    if (overflow != 0) throw py::index_error("frame " + py::repr(number).cast<std::string>() + " is outside the clip");
    return clip.read(n, false, py::none());
}

constexpr const char* kClipDoc = R"doc(A clip file or a still image, opened by file name.

Clip(path, mode="r")

path: str, bytes or os.PathLike.
mode: "r" reads, with the file opened for reading only (the library never
changes it); "r+" also writes an existing clip file (new clips are made
with oxmlib2.build). Stills open with "r" only.

A clip file has fields of 720 pixels in UYVY order, optional key fields and
48 kHz two-channel audio, frame after frame. A still image (JPEG, BMP, PNG,
TIFF, ... as the library reads them) behaves as a clip of one frame: one
progressive picture of the image's own size in field1, its alpha in key1,
no audio.

Use it as a context manager; len(clip) is the number of frames and iterating
reads them in order. Every file transfer runs without the GIL, so threads may
read one clip, or several, at once.)doc";

constexpr const char* kReadDoc = R"doc(read(frame, raw=False, out=None) -> Frame

Reads one whole frame straight from the file into new page-aligned arrays.
Negative numbers count from the end; clip[frame] is the same, and
clip[a:b:c] an iterator over those frames.

out: an oxmlib2.Frame of the caller's arrays to read into instead (a Frame
an earlier read returned does): each a C-contiguous, writeable array of the
dtype and shape read() gives, or None for a part not wanted; audio may be
longer than the frame's samples. A part whose array is page-aligned and
holds the whole chunk is read straight into it; the others through the
clip's own buffer, made once. Nothing is allocated per call. A wrong array
is refused before anything is read: TypeError for a wrong dtype, ValueError
for any other mismatch (shape, layout, too few samples). Returns a Frame of
the same arrays, the audio a view of the frame's samples over the whole
array behind it: frame = clip.read(n, out=frame) goes on through frames
of 1601 and 1602 samples. (An audio view that starts where its base array
starts offers the whole base.)

Returns an oxmlib2.Frame: field1, field2 (uint8, shape (lines, 720, 2) in
UYVY order: [..., 0] holds Cb, Y0, Cr, Y1 ... the chroma bytes and [..., 1]
the luma of each pixel; with raw=True shape (lines, 1440), the bytes as
stored), key1, key2 (uint8, (lines, 720)) and audio (int32, (samples, 2), the
frame's samples of both channels). Parts the clip lacks are None.

Raises IndexError for a frame outside the clip, oxmlib2.Error when the
library cannot read it.)doc";

constexpr const char* kReadWovenDoc = R"doc(read_woven(frame, out=None, *, key=False) -> numpy.ndarray

Reads one frame's two fields woven into one picture, each field's lines in
the rows its field order gives them (clip.field_order): uint8 (lines, 720, 2)
in UYVY order, lines being the whole frame's (480, 486, 576); with key=True
the two key fields woven, uint8 (lines, 720). A still gives its one picture
(or its alpha).

out: a uint8 array to read into instead, of the shape above; its shape says
whether it takes the picture or the key. Each row must be contiguous, the
rows may lie any distance apart (a view into a larger picture is fine). A
wrong array is refused before anything is read: TypeError for a wrong
dtype, ValueError for any other mismatch. Returns out (or a new array).

Raises IndexError for a frame outside the clip, ValueError for a clip
without pictures (or key), oxmlib2.Error when the library cannot read it.)doc";

constexpr const char* kReadAudioDoc = R"doc(read_audio(first, count, bits=32) -> numpy.ndarray

Reads `count` samples from sample `first` (counted from the clip's first
sample, across frames) into a new array of shape (count, 2): int32 as stored
with bits=32, int16 (the upper 16 bits of each value) with bits=16.

Raises ValueError for a clip without audio or bad arguments, IndexError for
samples outside the clip, oxmlib2.Error when the library cannot read them.)doc";

constexpr const char* kWriteDoc = R"doc(write(frame, field1=None, field2=None, key1=None, key2=None, audio=None)

Writes the given parts of one frame of a clip opened with mode "r+"; parts
not given keep what the file holds. Writing beyond the last frame lengthens
the clip.

field1, field2: uint8 arrays of shape (lines, 720, 2) or (lines, 1440).
key1, key2: uint8 arrays of shape (lines, 720).
audio: int32 array of shape (samples, 2), samples being the frame's count in
the clip's audio cadence (clip.cadence[frame % 5]).
Every array must be C-contiguous; any other array is refused with a
TypeError (not an array, wrong dtype) or ValueError (shape, layout) that says
what was wrong. Raises oxmlib2.Error for a read-only clip or still and when
the library cannot write.)doc";

constexpr const char* kWriteAudioDoc = R"doc(write_audio(first, samples)

Writes samples from sample `first` (counted from the clip's first sample,
across frames) into a clip opened with mode "r+"; the other samples and the
fields keep what the file holds. Writing past the clip's last frame
lengthens the clip.

samples: a C-contiguous array of shape (count, 2), int32 as the clip stores
them, or int16 (each value becomes the upper 16 bits of the stored one, as
read_audio(bits=16) reads it back).

Raises TypeError or ValueError for arrays of the wrong kind, shape or layout,
ValueError for a clip without audio or a negative `first`, oxmlib2.Error for
a read-only clip or still and when the library cannot write.)doc";

}  // namespace

// Registers _FrameIterator and Clip on m, with the docstrings above.
void addClip(py::module_& m) {
    // The iterator type is registered first because Clip's __iter__ and __getitem__ return
    // FrameIterator values, and pybind11 casts only registered types.
    py::class_<FrameIterator>(m, "_FrameIterator", "Iterator over frames of a Clip.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &nextFrame);

    // __exit__ takes the exception details as py::args and returns None, so an exception raised in
    // a with block still propagates after close(). The parts of write and the key of read_woven
    // are keyword-only.
    py::class_<Clip, std::shared_ptr<Clip>>(m, "Clip", kClipDoc)
        .def(py::init<py::object, const std::string&>(), py::arg("path"), py::arg("mode") = "r")
        .def("read", &Clip::read, py::arg("frame"), py::arg("raw") = false, py::arg("out") = py::none(), kReadDoc)
        .def("read_woven", &Clip::readWoven, py::arg("frame"), py::arg("out") = py::none(), py::kw_only(),
             py::arg("key") = false, kReadWovenDoc)
        .def("read_audio", &Clip::readAudio, py::arg("first"), py::arg("count"), py::arg("bits") = 32,
             kReadAudioDoc)
        .def("write", &Clip::write, py::arg("frame"), py::kw_only(), py::arg("field1") = py::none(),
             py::arg("field2") = py::none(), py::arg("key1") = py::none(), py::arg("key2") = py::none(),
             py::arg("audio") = py::none(), kWriteDoc)
        .def("write_audio", &Clip::writeAudio, py::arg("first"), py::arg("samples"), kWriteAudioDoc)
        .def("close", &Clip::close,
             "Closes the clip; reads already running on other threads finish first. Closing twice is harmless.")
        .def("__enter__", [](py::object self) { return self; }, "Returns the clip itself.")
        .def(
            "__exit__", [](Clip& clip, py::args) { clip.close(); }, "Closes the clip.")
        .def("__len__", &Clip::frames, "The number of frames: whole frame records in the file, 1 for a still.")
        .def(
            "__iter__", [](py::object self) { return FrameIterator{self, 0, 0, 1, true}; },
            "Reads the frames in order, as read(n) does.")
        .def("__getitem__", &item, py::arg("index"),
             "clip[n] is read(n); clip[a:b:c] an iterator over those frames, each read when reached.")
        .def("__repr__", &Clip::repr)
        .def_property_readonly("path", &Clip::path, "The file name as given (os.fspath of a path object).")
        .def_property_readonly("mode", &Clip::mode, "'r' or 'r+'.")
        .def_property_readonly("kind", &Clip::kind, "'clip' for a clip file, 'still' for a still image.")
        .def_property_readonly("closed", &Clip::closed, "True once close() has run.")
        .def_property_readonly("width", &Clip::width,
                               "Pixels of a line: 720 for a clip with pictures, the image's width for a still, "
                               "0 for a clip of audio only.")
        .def_property_readonly("lines", &Clip::lines,
                               "Lines of one field (240, 243 or 288), of the image for a still, 0 without pictures.")
        .def_property_readonly("fields", &Clip::fields, "Fields per frame: 2 for a clip file, 1 for a still.")
        .def_property_readonly("rate", &Clip::rate,
                               "Frames per second as a fractions.Fraction: 30000/1001 or 25 for clip files, 1 for "
                               "a still.")
        .def_property_readonly("field_rate", &Clip::fieldRate,
                               "Fields per second as a fractions.Fraction: 60000/1001 or 50 (rate * fields).")
        .def_property_readonly("frames", &Clip::frames, "The number of frames, as len(clip).")
        .def_property_readonly("samples", &Clip::samples, "Audio samples in the whole clip (0 without audio).")
        .def_property_readonly("has_video", &Clip::hasVideo, "The clip has video fields.")
        .def_property_readonly("has_key", &Clip::hasKey, "The clip has key (alpha) fields.")
        .def_property_readonly("has_audio", &Clip::hasAudio, "The clip has audio.")
        .def_property_readonly("format", &Clip::format,
                               "The clip's oxmlib2.Format now: size, field order, rate, pixel aspect, key, sound, "
                               "frames and samples, as the library's format call gives them.")
        .def_property_readonly("field_order", &Clip::fieldOrder,
                               "Which field is first in time, in raster terms: 'top_first' (480 and 576 lines), "
                               "'bottom_first' (486) or 'progressive' (a still).")
        .def_property_readonly("cadence", &Clip::cadence,
                               "Audio samples of frames 0 to 4; frame n holds cadence[n % 5]. Empty without "
                               "audio.");
}

}  // namespace oxmpy
