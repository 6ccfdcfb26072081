// oxmlib2.Format: what a player needs to know of a clip or still before its
// first frame, as the library's format call gives it.
#ifndef OXMLIB2_PYTHON_CLIP_FORMAT_H
#define OXMLIB2_PYTHON_CLIP_FORMAT_H

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "OxmFile.h"

namespace oxmpy {

struct FormatRecord {
    uint32_t width = 0;
    uint32_t lines = 0;  // of the whole frame (a still: its height)
    std::string fieldOrder;
    pybind11::object rate;    // fractions.Fraction, frames a second
    pybind11::object aspect;  // fractions.Fraction, the pixel aspect
    bool hasKey = false;
    uint32_t audioChannels = 0;
    uint32_t audioRate = 0;
    uint32_t audioBits = 0;
    uint64_t frames = 0;
    uint64_t samples = 0;
};

// "progressive", "top_first" or "bottom_first", as oxm info names them.
std::string fieldOrderName(OXMLIB_FIELD_ORDER order);

// Needs the GIL (the rates become fractions).
FormatRecord formatRecordOf(const OxmClipFormat& format);

void addFormat(pybind11::module_& m);

}  // namespace oxmpy

#endif
