/*
 * Turns the library's clip format struct into a Python record and registers it as the read-only
 * Format class. formatRecordOf copies the sizes, counts and audio fields, names the field order
 * through fieldOrderName, and builds rate and aspect as fractions.Fraction objects from their
 * numerator and denominator pairs. Because those fractions are Python objects, building a record
 * needs the GIL. addFormat exposes every record field read-only and adds a one-line repr built
 * from the same fields.
 */
#include "clip_format.h"

#include <pybind11/stl.h>

namespace py = pybind11;

namespace oxmpy {

// Only the two interlaced orders get their own names; every other value, including one the library
// adds later, reads as "progressive".
std::string fieldOrderName(OXMLIB_FIELD_ORDER order) {
    switch (order) {
        case OXMLIB_FIELD_ORDER_TOP_FIRST: return "top_first";
        case OXMLIB_FIELD_ORDER_BOTTOM_FIRST: return "bottom_first";
        default: return "progressive";
    }
}

FormatRecord formatRecordOf(const OxmClipFormat& f) {
    // Looked up on each call; the Fraction objects it makes hold Python references, which is why
    // the caller must hold the GIL.
    py::object Fraction = py::module_::import("fractions").attr("Fraction");
    FormatRecord r;
    r.width = f.width;
    r.lines = f.frameLines;
    r.fieldOrder = fieldOrderName(f.fieldOrder);
    // Fraction reduces the pair: 30000 and 1001 stay 30000/1001, 50 and 2 become 25. A zero
    // denominator makes Fraction raise ZeroDivisionError, which reaches C++ as a Python error.
    r.rate = Fraction(f.rateNum, f.rateDen);
    r.aspect = Fraction(f.aspectNum, f.aspectDen);
    r.hasKey = f.hasKey != 0;
    r.audioChannels = f.audioChannels;
    r.audioRate = f.audioSampleRate;
    r.audioBits = f.audioBits;
    r.frames = f.frames;
    r.samples = f.samples;
    return r;
}

void addFormat(py::module_& m) {
    py::class_<FormatRecord>(m, "Format",
                             "What a player needs of a clip or still before its first frame (Clip.format).")
        .def_readonly("width", &FormatRecord::width, "Pixels of a line: 720 (a still: its width), 0 without video.")
        .def_readonly("lines", &FormatRecord::lines,
                      "Lines of the whole frame: 480, 486 or 576 (a still: its height), 0 without video.")
        .def_readonly("field_order", &FormatRecord::fieldOrder,
                      "'top_first' (480, 576 lines), 'bottom_first' (486) or 'progressive' (a still).")
        .def_readonly("rate", &FormatRecord::rate, "Frames a second, a fractions.Fraction: 25, 30000/1001, 1.")
        .def_readonly("aspect", &FormatRecord::aspect,
                      "The pixel aspect of a 4:3 picture, a fractions.Fraction: 12/11 (576), 10/11 (480, 486); "
                      "1 for a still.")
        .def_readonly("has_key", &FormatRecord::hasKey, "Key fields (a still: alpha).")
        .def_readonly("audio_channels", &FormatRecord::audioChannels, "2, or 0 without sound.")
        .def_readonly("audio_rate", &FormatRecord::audioRate, "48000, or 0 without sound.")
        .def_readonly("audio_bits", &FormatRecord::audioBits, "The file's sample width: 32, or 0 without sound.")
        .def_readonly("frames", &FormatRecord::frames, "Whole frame records (a still: 1).")
        .def_readonly("samples", &FormatRecord::samples, "Sound samples of each channel.")
        .def("__repr__", [](const FormatRecord& r) {
            // Gives, for example, "Format(720x576, top_first, rate=25, aspect=12/11, key,
            // audio=2x48000/32, frames=100, samples=192000)"; ", key" appears only when hasKey is
            // set.
            return "Format(" + std::to_string(r.width) + "x" + std::to_string(r.lines) + ", " + r.fieldOrder +
                   ", rate=" + py::str(r.rate).cast<std::string>() +
                   ", aspect=" + py::str(r.aspect).cast<std::string>() + (r.hasKey ? ", key" : "") +
                   ", audio=" + std::to_string(r.audioChannels) + "x" + std::to_string(r.audioRate) + "/" +
                   std::to_string(r.audioBits) + ", frames=" + std::to_string(r.frames) +
                   ", samples=" + std::to_string(r.samples) + ")";
        });
}

}  // namespace oxmpy
