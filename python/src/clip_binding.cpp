// The Python face of oxmlib2.Clip: methods, properties, the context manager
// and iteration over frames.
#include <pybind11/pybind11.h>

#include "clip.h"

namespace py = pybind11;

namespace oxmpy {

namespace {

// Iterates over the frames of a clip, reading each as it is reached.
struct FrameIterator {
    py::object clip;
    int64_t next = 0;
};

constexpr const char* kClipDoc = R"doc(A clip file or a still image, opened by file name.

Clip(path, mode="r")

path: str, bytes or os.PathLike.
mode: "r" reads; "r+" also writes an existing clip file (new clips are made
with oxmlib2.build). Stills open with "r" only.

A clip file has fields of 720 pixels in UYVY order, optional key fields and
48 kHz two-channel audio, frame after frame. A still image (JPEG, BMP, PNG,
TIFF, ... as the library reads them) behaves as a clip of one frame: one
progressive picture of the image's own size in field1, its alpha in key1,
no audio.

Use it as a context manager; len(clip) is the number of frames and iterating
reads them in order. Every file transfer runs without the GIL, so threads may
read one clip, or several, at once.)doc";

constexpr const char* kReadDoc = R"doc(read(frame, raw=False) -> Frame

Reads one whole frame straight from the file into new page-aligned arrays.
Negative numbers count from the end.

Returns an oxmlib2.Frame: field1, field2 (uint8, shape (lines, 720, 2) in
UYVY order: [..., 0] holds Cb, Y0, Cr, Y1 ... the chroma bytes and [..., 1]
the luma of each pixel; with raw=True shape (lines, 1440), the bytes as
stored), key1, key2 (uint8, (lines, 720)) and audio (int32, (samples, 2), the
frame's samples of both channels). Parts the clip lacks are None.

Raises IndexError for a frame outside the clip, oxmlib2.Error when the
library cannot read it.)doc";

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

void addClip(py::module_& m) {
    py::class_<FrameIterator>(m, "_FrameIterator", "Iterator over the frames of a Clip.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", [](FrameIterator& it) {
            Clip& clip = it.clip.cast<Clip&>();
            if (clip.closed() || uint64_t(it.next) >= clip.frames()) throw py::stop_iteration();
            return clip.read(it.next++, false);
        });

    py::class_<Clip, std::shared_ptr<Clip>>(m, "Clip", kClipDoc)
        .def(py::init<py::object, const std::string&>(), py::arg("path"), py::arg("mode") = "r")
        .def("read", &Clip::read, py::arg("frame"), py::arg("raw") = false, kReadDoc)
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
            "__iter__", [](py::object self) { return FrameIterator{self, 0}; },
            "Reads the frames in order, as read(n) does.")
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
        .def_property_readonly("cadence", &Clip::cadence,
                               "Audio samples of frames 0 to 4; frame n holds cadence[n % 5]. Empty without "
                               "audio.");
}

}  // namespace oxmpy
