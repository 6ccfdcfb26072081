// File names between Python and the library: the library takes the bytes
// that os.fsencode gives, and errors show them as os.fsdecode does.
#ifndef OXMLIB2_PYTHON_FILE_PATH_H
#define OXMLIB2_PYTHON_FILE_PATH_H

#include <pybind11/pybind11.h>

#include <string>

namespace oxmpy {

// str, bytes or os.PathLike to the library's file name; TypeError for other
// objects, ValueError for a name with a NUL byte or an empty one.
std::string fileNameOf(pybind11::handle path);

// The name as Python shows file names.
pybind11::object displayName(const std::string& name);

// Why a file cannot be opened as an existing file: 0 when it is a file that
// can be read (and written, if asked), else the errno that says why
// (ENOENT, EISDIR, EACCES, ...). Needs no GIL.
int existingFileProblem(const std::string& name, bool forWriting);

}  // namespace oxmpy

#endif
