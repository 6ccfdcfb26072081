// Checks on the arrays that callers hand to the module, with errors that say
// what was wrong: TypeError for something that is not an array of the right
// dtype, ValueError for a wrong shape or layout.
#ifndef OXMLIB2_PYTHON_ARRAY_CHECKS_H
#define OXMLIB2_PYTHON_ARRAY_CHECKS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace oxmpy {

std::string shapeText(const std::vector<pybind11::ssize_t>& shape);
std::vector<pybind11::ssize_t> shapeOf(const pybind11::array& array);

// Whether `array` has exactly the dtype of T in native byte order.
template <typename T>
bool hasDtypeOf(const pybind11::array& array) {
    return array.dtype().attr("__eq__")(pybind11::dtype::of<T>()).template cast<bool>();
}

// Whether `value` is a NumPy array of exactly the dtype of T.
template <typename T>
bool isArrayOf(pybind11::handle value) {
    return pybind11::isinstance<pybind11::array>(value) &&
           hasDtypeOf<T>(pybind11::reinterpret_borrow<pybind11::array>(value));
}

// A NumPy array of exactly the dtype of T in native byte order; no casting.
template <typename T>
pybind11::array arrayOf(pybind11::handle value, const std::string& name) {
    namespace py = pybind11;
    if (!py::isinstance<py::array>(value)) {
        throw py::type_error(name + " must be a NumPy array, not " + Py_TYPE(value.ptr())->tp_name);
    }
    auto array = py::reinterpret_borrow<py::array>(value);
    const py::dtype wanted = py::dtype::of<T>();
    if (!hasDtypeOf<T>(array)) {
        throw py::type_error(name + " must have dtype " + py::str(py::handle(wanted)).cast<std::string>() +
                             " (native byte order), not " + py::str(py::handle(array.dtype())).cast<std::string>());
    }
    return array;
}

void requireContiguous(const pybind11::array& array, const std::string& name);
void requireWriteable(const pybind11::array& array, const std::string& name);

// arrayOf<T>, C-contiguous, and of one of the shapes given.
template <typename T>
pybind11::array arrayShaped(pybind11::handle value, const std::string& name,
                            const std::vector<std::vector<pybind11::ssize_t>>& shapes) {
    pybind11::array array = arrayOf<T>(value, name);
    const auto shape = shapeOf(array);
    std::string accepted;
    bool matches = false;
    for (const auto& s : shapes) {
        matches = matches || s == shape;
        accepted += (accepted.empty() ? "" : " or ") + shapeText(s);
    }
    if (!matches) {
        throw pybind11::value_error(name + " must have shape " + accepted + ", not " + shapeText(shape));
    }
    requireContiguous(array, name);
    return array;
}

}  // namespace oxmpy

#endif
