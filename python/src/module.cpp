// The compiled part of the Python package oxmlib2, on the library's public
// interface (OxmFile.h) only.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "OxmFile.h"
#include "clip.h"
#include "clip_format.h"
#include "field_ops.h"
#include "file_path.h"
#include "library_error.h"

namespace py = pybind11;

namespace oxmpy {

namespace {

constexpr int32_t kFieldWidth = 720;

// The name is converted while the GIL is held. IsOxm then runs with the GIL released, so other
// Python threads keep running while the library looks at the file.
py::object probe(py::object path) {
    const std::string name = fileNameOf(path);
    OXMLIB_TYPE type;
    {
        py::gil_scoped_release nogil;
        type = IsOxm(name.c_str());
    }
    // Every other type gives None, including a missing file or a directory.
    if (type == OXMLIB_TYPE_CLIP) return py::str("clip");
    if (type == OXMLIB_TYPE_STILL) return py::str("still");
    return py::none();
}

void build(py::object path, int32_t lines, bool video, bool key, bool audio, bool overwrite) {
    const std::string name = fileNameOf(path);
    // These checks run before the GIL is released, so they can raise Python exceptions directly.
    if (!video && !audio) {
        throw py::value_error("a clip needs video or audio: the library would write a file it cannot open");
    }
    if (key && !video) throw py::value_error("key fields come with video fields: key=True needs video=True");
    // Six counts are accepted: 240, 243 and 288 for a field, 480, 486 and 576 for a frame; 500
    // gives ValueError.
    if (lines != 240 && lines != 243 && lines != 288 && lines != 480 && lines != 486 && lines != 576) {
        throw py::value_error("lines must be 240, 243 or 288 lines a field (480, 486 or 576 a frame), not " +
                              std::to_string(lines));
    }
    // One bit for each stream: video and audio without key give VIDEO | AUDIO.
    const uint32_t streams = (video ? OXMLIB_STREAMS_VIDEO : 0) | (key ? OXMLIB_STREAMS_KEY : 0) |
                             (audio ? OXMLIB_STREAMS_AUDIO : 0);
    // No Python object is used after this line; every failure is a LibraryError, which the
    // translator raises once the GIL is back.
    py::gil_scoped_release nogil;
    const int existing = existingFileProblem(name, false);
    // Any answer but ENOENT counts as an existing file, a directory or an unreadable file too, so
    // without overwrite those give EEXIST.
    if (existing != ENOENT && !overwrite) {
        throw LibraryError("the file exists: pass overwrite=True to replace it", "", name, EEXIST);
    }
    // The library never replaces a file: a clip that replaces one is built
    // under a new name beside it and renamed over it.
    const std::string building = existing == ENOENT ? name : name + ".oxm-build-" + std::to_string(::getpid());
    // The snapshot is taken just before the build, so since(building) returns only this call's
    // text.
    FailureText text;
    if (!BuildOxmClip(building.c_str(), lines, streams)) {
        throw LibraryError("the clip file cannot be built", text.since(building), name);
    }
    // errno is saved before unlink can change it, and the built file is removed so that none is
    // left beside the target.
    if (building != name && ::rename(building.c_str(), name.c_str()) != 0) {
        const int problem = errno;
        ::unlink(building.c_str());
        throw LibraryError(std::string("the new clip cannot replace the file: ") + std::strerror(problem), "", name,
                           problem);
    }
}

}  // namespace

}  // namespace oxmpy

PYBIND11_MODULE(_oxmlib2, m) {
    using namespace oxmpy;
    m.doc() = "The compiled part of oxmlib2; import oxmlib2 instead.";
    addErrorTranslation(m);
    addFormat(m);
    addClip(m);
    addFieldOps(m);

    m.def("probe", &probe, py::arg("path"),
          R"doc(probe(path) -> "clip" | "still" | None

What the library takes the file for: "clip" for a clip file (it starts with
FMTR), "still" for a still image (an image extension the library knows, or a
JPEG's JFIF marker), None for anything else, a directory or a missing file.)doc");
    // kw_only makes overwrite keyword-only, while lines, video, key and audio may also be given by
    // position.
    m.def("build", &build, py::arg("path"), py::arg("lines") = 576, py::arg("video") = true, py::arg("key") = false,
          py::arg("audio") = true, py::kw_only(), py::arg("overwrite") = false,
          R"doc(build(path, lines=576, video=True, key=False, audio=True, *, overwrite=False) -> None

Makes a new, empty clip file (a 512-byte header, no frames); write frames
with Clip(path, "r+").write(...).

lines: lines of a frame (480, 486, 576) or of a field (240, 243, 288);
576/288 make a 625-line clip (25 frames a second), the others a 525-line one
(30000/1001); they also choose the audio chunk of a clip without video.
video: two video fields of 720 pixels. audio: 48 kHz two-channel audio.
key: two key fields of 720 one-byte pixels (with video only).
overwrite: an existing file is refused unless this is True; it is then
replaced by renaming a clip built beside it.
Raises ValueError for a request no clip can have, oxmlib2.Error when the file
cannot be made.)doc");
    // The library's text is copied into a std::string on each call.
    m.def(
        "last_error", [] { return std::string(OxmLib_LastError()); },
        R"doc(last_error() -> str

The library's text for the most recent failure of a library call on this
thread (the call, the file, the reason), "" before the first one. Like errno
it is not cleared by calls that succeed. Errors raised by this module carry
the text of their own call as Error.last_error.)doc");
}
