/*
 * Carries library failures as LibraryError and raises them in Python. bindTypes, reached from
 * Python as _bind, stores the package's Error and Frame classes in globals that errorType and
 * frameType read. The registered translator builds the exception through Error.of, or as a plain
 * OSError before _bind. FailureText takes a snapshot of OxmLib_LastError(), so that an error picks
 * up only the text of its own call; openFailure asks the library to open the file just to get that
 * text.
 */
#include "library_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "OxmFile.h"
#include "base/system_error_class.h"
#include "file_path.h"

namespace py = pybind11;

namespace oxmpy {

namespace {

// Set once by _bind and kept for the life of the interpreter.
py::handle gError;
py::handle gFrame;

void bindTypes(py::object error, py::object frame) {
    // A non-class, or a class outside OSError, is refused before anything is stored.
    if (!PyType_Check(error.ptr()) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(error.ptr()),
                                                         reinterpret_cast<PyTypeObject*>(PyExc_OSError))) {
        throw py::type_error("_bind: the error class must derive from OSError");
    }
    // release() gives up ownership without a decrement, so the globals keep their reference for
    // the interpreter's life.
    gError = error.release();
    gFrame = frame.release();
}

}  // namespace

namespace {

// No system code here means the module found no clip (its own probe).
int codeOfErrno(int value) { return value == 0 ? OXMLIB_ERROR_NOT_A_CLIP : oxm::classOfErrno(value); }

}  // namespace

LibraryError::LibraryError(std::string message, std::string lastError, std::string path, int errnoValue, int code)
    : code_(code), message_(std::move(message)), lastError_(std::move(lastError)), path_(std::move(path)), errno_(errnoValue) {
    // The library's code and system error are taken only when a last-error text exists and no code
    // was given; an errno that was passed in is kept.
    if (!lastError_.empty() && code_ < 0) {
        code_ = OxmLib_LastErrorCode();
        if (errno_ == 0) errno_ = OxmLib_LastSystemError();
    }
    // With no code yet, it follows from errno, and errno 0 gives NOT_A_CLIP.
    if (code_ < 0) code_ = codeOfErrno(errno_);
}

LibraryError openFailure(const std::string& name, int problem) {
    FailureText text;
    try {
        // The probe exists only to make the library record its text, and is destroyed at once. If
        // it throws, the text recorded since the snapshot goes with the error; if it opens, the
        // error has no library text.
        OxmFile probe(name.c_str());
    } catch (const char*) {
        return LibraryError(std::strerror(problem), text.since(name), name, problem);
    }
    return LibraryError(std::strerror(problem), "", name, problem);
}

FailureText::FailureText() : before_(OxmLib_LastError()) {}

std::string FailureText::since(const std::string& path) const {
    std::string now = OxmLib_LastError();
    // A changed text is new; an unchanged one counts only when it names this path.
    if (now != before_) return now;
    if (!now.empty() && now.find(path) != std::string::npos) return now;
    return {};
}

py::handle errorType() { return gError ? gError : py::handle(PyExc_OSError); }
py::handle frameType() { return gFrame; }

void addErrorTranslation(py::module_& m) {
    m.def("_bind", &bindTypes, py::arg("error"), py::arg("frame"),
          "Hands the package's Python classes (Error, Frame) to the compiled module. Called once by "
          "oxmlib2/__init__.py.");
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const LibraryError& e) {
            // An errno of 0 and an empty path reach Python as None.
            py::object errnoValue = e.errnoValue() != 0 ? py::object(py::int_(e.errnoValue())) : py::object(py::none());
            py::object path = e.path().empty() ? py::object(py::none()) : displayName(e.path());
            py::object error;
            if (gError) {
                // Error.of picks the class: oxmlib2.Error, also the standard
                // exception where the system's code names one.
                error = py::reinterpret_borrow<py::object>(gError).attr("of")(e.message(), e.lastError(), path,
                                                                               errnoValue, e.code());
            } else {
                error = py::reinterpret_borrow<py::object>(PyExc_OSError)(errnoValue, e.message(), path);
            }
            // The instance is raised with its own type, which may be a subclass that Error.of
            // chose.
            PyErr_SetObject(error.get_type().ptr(), error.ptr());
        }
    });
}

}  // namespace oxmpy
