/*
 * Helpers that the array_checks.h templates use to check array layout and to build the text of
 * their errors.
 */
#include "array_checks.h"

namespace py = pybind11;

namespace oxmpy {

// Spells shapes as Python tuples: {3} gives "(3,)", {2, 4} gives "(2, 4)" and an empty shape gives
// "()".
std::string shapeText(const std::vector<py::ssize_t>& shape) {
    std::string text = "(";
    for (size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + (shape.size() == 1 ? ",)" : ")");
}

std::vector<py::ssize_t> shapeOf(const py::array& array) {
    return std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim());
}

void requireContiguous(const py::array& array, const std::string& name) {
    if (!(array.flags() & py::array::c_style)) {
        throw py::value_error(name + " must be C-contiguous (numpy.ascontiguousarray gives a copy that is)");
    }
}

void requireWriteable(const py::array& array, const std::string& name) {
    if (!array.writeable()) throw py::value_error(name + " must be writeable: it is changed in place");
}

}  // namespace oxmpy
