// Failures of the library, raised in Python as oxmlib2.Error: the library's
// own message, OxmLib_LastError()'s text of the failed call, the file and,
// where the module knows it, the system's errno.
#ifndef OXMLIB2_PYTHON_LIBRARY_ERROR_H
#define OXMLIB2_PYTHON_LIBRARY_ERROR_H

#include <pybind11/pybind11.h>

#include <exception>
#include <string>

namespace oxmpy {

// Thrown by the module's C++ code, also where the GIL is released; the
// translator turns it into oxmlib2.Error (or the class of it that is also
// FileNotFoundError, PermissionError, IsADirectoryError) once the GIL is back.
//
// `code` is the library's failure class (OXMLIB_ERROR). With a `lastError`
// text of the call the failure was the library's, and its code and system
// error are taken from it; a failure the module found itself gives its own
// code, or -1 for the class that `errnoValue` names (NOT_A_CLIP without one).
class LibraryError : public std::exception {
public:
    LibraryError(std::string message, std::string lastError, std::string path, int errnoValue = 0, int code = -1);
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    const std::string& lastError() const { return lastError_; }
    const std::string& path() const { return path_; }
    int errnoValue() const { return errno_; }
    int code() const { return code_; }

private:
    int code_;
    std::string message_;
    std::string lastError_;
    std::string path_;
    int errno_;
};

// The failure of opening `name`, which the module found to be missing,
// a folder or not to be read (`problem`, an errno): the library is asked to
// open it too, so that the error carries the library's own text and code.
// (The library creates nothing when an open fails.)
LibraryError openFailure(const std::string& name, int problem);

// OxmLib_LastError() keeps its text until the thread's next failure, so a
// call that fails without recording a text would show an older failure's.
// A snapshot taken before the call tells the two apart.
class FailureText {
public:
    FailureText();
    // The text recorded since the snapshot; the unchanged text only when it
    // names this file (the same failure once more), else "".
    std::string since(const std::string& path) const;

private:
    std::string before_;
};

// The classes the package defines in Python (oxmlib2.Error, oxmlib2.Frame),
// handed over once by its __init__ through _bind.
pybind11::handle errorType();
pybind11::handle frameType();

// Adds _bind and the translation of LibraryError to the module.
void addErrorTranslation(pybind11::module_& m);

}  // namespace oxmpy

#endif
