/*
 * Converts Python path objects into the byte names the library takes, turns such bytes back into
 * Python's own form for error messages, and checks an existing file before it is opened.
 * fileNameOf and displayName go through os.fsencode and os.fsdecode, so a name shown in an error
 * matches what Python was given. existingFileProblem uses only stat and access and touches no
 * Python object.
 */
#include "file_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace py = pybind11;

namespace oxmpy {

std::string fileNameOf(py::handle path) {
    py::module_ os = py::module_::import("os");
    // Only str, bytes and objects with __fspath__ reach os.fsencode, so the TypeError can name the
    // rejected type itself.
    if (!py::isinstance<py::str>(path) && !py::isinstance<py::bytes>(path) &&
        !py::hasattr(path, "__fspath__")) {
        throw py::type_error(std::string("a file name must be str, bytes or os.PathLike, not ") +
                             Py_TYPE(path.ptr())->tp_name);
    }
    std::string name = os.attr("fsencode")(path).cast<std::string>();
    if (name.empty()) throw py::value_error("the file name is empty");
    // A NUL would end the name early at c_str(), and the library would open a different file.
    if (name.find('\0') != std::string::npos) throw py::value_error("the file name holds a NUL byte");
    return name;
}

py::object displayName(const std::string& name) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(name));
}

int existingFileProblem(const std::string& name, bool forWriting) {
    struct stat info;
    if (::stat(name.c_str(), &info) != 0) return errno;
    // stat succeeds on a directory, so EISDIR has to be chosen here; access alone would pass it.
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (::access(name.c_str(), forWriting ? (R_OK | W_OK) : R_OK) != 0) return errno;
    return 0;
}

}  // namespace oxmpy
