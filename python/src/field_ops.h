// convert_field, half_line_shift and their enumerations FrameType and Shift.
#ifndef OXMLIB2_PYTHON_FIELD_OPS_H
#define OXMLIB2_PYTHON_FIELD_OPS_H

#include <pybind11/pybind11.h>

namespace oxmpy {

void addFieldOps(pybind11::module_& m);

}  // namespace oxmpy

#endif
