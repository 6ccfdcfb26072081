// convert_field and half_line_shift: the library's YUV field conversion and
// half-line shift on NumPy arrays. The pixel work runs without the GIL.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>

#include "OxmFile.h"
#include "array_checks.h"
#include "base/colour_matrix.h"
#include "field_ops.h"

namespace py = pybind11;

namespace oxmpy {

namespace {

constexpr py::ssize_t kMaxSide = 65535;  // the conversion's sizes and their products stay in 32 bits

// A picture's geometry taken from its YUV plane, its key plane or both.
struct Planes {
    // Planes not given are null handles (a default py::array would be an
    // empty array, not "none").
    py::object yuv, key;
    // Width counts pixels, not bytes: a raw (243, 1440) yuv array gives 720.
    py::ssize_t width = 0, lines = 0;
    bool rawYuv = false;  // (lines, 2 * width) rather than (lines, width, 2)
};

// Checks the optional yuv and key arrays and derives one geometry from them. With both given they
// must agree: yuv (243, 720, 2) and key (243, 720) give width 720 and 243 lines. With inPlace set,
// both planes must also be writeable, because half_line_shift changes them where they lie.
Planes planesOf(py::object yuvValue, py::object keyValue, bool inPlace) {
    Planes p;
    if (yuvValue.is_none() && keyValue.is_none()) throw py::value_error("give yuv, key or both");
    if (!yuvValue.is_none()) {
        const py::array yuv = arrayOf<uint8_t>(yuvValue, "yuv");
        p.yuv = yuv;
        const auto shape = shapeOf(yuv);
        // The pair form: (243, 720, 2) gives width 720.
        if (shape.size() == 3 && shape[2] == 2) {
            p.width = shape[1];
        } else if (shape.size() == 2 && shape[1] % 2 == 0) {
            p.width = shape[1] / 2;
            p.rawYuv = true;
        } else {
            throw py::value_error("yuv must have shape (lines, width, 2) or (lines, 2 * width), not " +
                                  shapeText(shape));
        }
        p.lines = shape[0];
        // UYVY spends 4 bytes on each pair of pixels, so (243, 1442) is refused here: its byte
        // count is even but its 721 pixels are not.
        if (p.width % 2 != 0) throw py::value_error("yuv must have an even width: UYVY holds pixels in pairs");
        requireContiguous(yuv, "yuv");
        if (inPlace) requireWriteable(yuv, "yuv");
    }
    if (!keyValue.is_none()) {
        const py::array key = arrayOf<uint8_t>(keyValue, "key");
        p.key = key;
        const auto shape = shapeOf(key);
        if (shape.size() != 2) throw py::value_error("key must have shape (lines, width), not " + shapeText(shape));
        // When yuv was given, the key must match it; when only the key was given, it alone sets
        // the geometry below.
        if (p.yuv && (shape[0] != p.lines || shape[1] != p.width)) {
            throw py::value_error("key has shape " + shapeText(shape) + " but yuv is " + std::to_string(p.lines) +
                                  " lines of " + std::to_string(p.width) + " pixels");
        }
        p.lines = shape[0];
        p.width = shape[1];
        requireContiguous(key, "key");
        if (inPlace) requireWriteable(key, "key");
    }
    // The bound keeps the pixel count within 32 bits: 65535 x 65535 is 4,294,836,225, just under
    // 2^32.
    if (p.width < 1 || p.lines < 1 || p.width > kMaxSide || p.lines > kMaxSide) {
        throw py::value_error("pictures must be 1 to 65535 pixels wide and high, not " + std::to_string(p.width) +
                              " x " + std::to_string(p.lines));
    }
    // Half-open byte ranges [a, a + yuv.nbytes) and [b, b + key.nbytes) intersect exactly when
    // each starts before the other ends. Overlapping planes are refused for both calls; in place,
    // writes to one plane would change the other.
    if (p.yuv && p.key) {
        const auto yuv = p.yuv.cast<py::array>(), key = p.key.cast<py::array>();
        const auto* a = static_cast<const unsigned char*>(yuv.data());
        const auto* b = static_cast<const unsigned char*>(key.data());
        if (a < b + key.nbytes() && b < a + yuv.nbytes()) throw py::value_error("yuv and key overlap");
    }
    return p;
}

// The library takes plain pointers also for planes it only reads.
unsigned char* sourceBytes(const py::object& plane) {
    // A plane not given is a null handle, so the library receives a null pointer for it.
    if (!plane) return nullptr;
    return const_cast<unsigned char*>(static_cast<const unsigned char*>(plane.cast<py::array>().data()));
}
unsigned char* targetBytes(const py::object& plane) {
    // Called only on planes planesOf found writeable or on freshly made arrays; pybind11's
    // mutable_data throws for a read-only array.
    return plane ? static_cast<unsigned char*>(plane.cast<py::array>().mutable_data()) : nullptr;
}

// Checks the source, takes the result size from lines and width (or the source's own), and
// allocates new output arrays only for the planes given. The library then reads the source and
// fills the outputs without the GIL. Example: yuv (243, 720, 2) with lines=240 gives a new (240,
// 720, 2) array and None for the key.
py::tuple convertField(py::object yuv, py::object key, OXMLIB_FRAMETYPE srcType, OXMLIB_FRAMETYPE dstType,
                       std::optional<py::ssize_t> lines, std::optional<py::ssize_t> width, bool interpolate) {
    const Planes src = planesOf(yuv, key, false);
    const py::ssize_t dstLines = lines.value_or(src.lines);
    const py::ssize_t dstWidth = width.value_or(src.width);
    if (dstLines < 1 || dstWidth < 1 || dstLines > kMaxSide || dstWidth > kMaxSide) {
        throw py::value_error("the result must be 1 to 65535 pixels wide and high, not " + std::to_string(dstWidth) +
                              " x " + std::to_string(dstLines));
    }
    // Only a YUV result needs an even width: a key-only call may ask for width=721.
    if (src.yuv && dstWidth % 2 != 0) throw py::value_error("width must be even for a YUV result");
    py::object outYuv, outKey;
    if (src.yuv) {
        // The raw form (lines, 2 * width) is kept for a raw source, so the caller gets back the
        // layout it gave.
        outYuv = src.rawYuv ? py::array(py::array_t<uint8_t>({dstLines, 2 * dstWidth}))
                            : py::array(py::array_t<uint8_t>({dstLines, dstWidth, py::ssize_t(2)}));
    }
    if (src.key) outKey = py::array_t<uint8_t>({dstLines, dstWidth});
    // Pointers are taken while the GIL is still held; src, outYuv and outKey keep the arrays alive
    // through the unlocked call.
    unsigned char* const from[2] = {sourceBytes(src.yuv), sourceBytes(src.key)};
    unsigned char* const to[2] = {targetBytes(outYuv), targetBytes(outKey)};
    {
        // Only the pixel call runs without the GIL; nothing inside the block touches a Python
        // object.
        py::gil_scoped_release nogil;
        OxmFieldConvertorYUV(from[0], from[1], unsigned(src.width), unsigned(src.lines), srcType, to[0], to[1],
                             unsigned(dstWidth), unsigned(dstLines), dstType, interpolate);
    }
    // Null handles become None, so the result is always a pair.
    return py::make_tuple(outYuv ? py::object(outYuv) : py::object(py::none()),
                          outKey ? py::object(outKey) : py::object(py::none()));
}

// The arrays are changed in place and nothing is returned. The GIL guard is declared after p, so
// it is destroyed first and the GIL is held again before p drops its array references.
void halfLineShift(py::object yuv, py::object key, OXMLIB_HLSTYPE direction) {
    const Planes p = planesOf(yuv, key, true);
    unsigned char* yuvBytes = targetBytes(p.yuv);
    unsigned char* keyBytes = targetBytes(p.key);
    py::gil_scoped_release nogil;
    OxmHalfLineShift(unsigned(p.width), unsigned(p.lines), yuvBytes, keyBytes, direction);
}

// 8-bit RGB to UYVY through the library's own colour matrix (the one every
// RGB still goes through): each pair's chroma is its left pixel's, as the
// library's 24-bit rows take it.
py::array fromRgb(py::object value) {
    // Any layout is taken, as to_rgb takes it: a strided view is copied once.
    const py::array rgb =
        py::module_::import("numpy").attr("ascontiguousarray")(arrayOf<uint8_t>(value, "rgb")).cast<py::array>();
    // Width 0 is even, so shape[1] < 2 is what refuses an empty row, and shape[0] < 1 refuses zero
    // lines.
    const auto shape = shapeOf(rgb);
    if (shape.size() != 3 || shape[2] != 3 || shape[1] % 2 != 0 || shape[0] < 1 || shape[1] < 2) {
        throw py::value_error("rgb must have shape (lines, width, 3) with an even width, such as (lines, 720, 3), not " +
                              shapeText(shape));
    }
    const py::ssize_t lines = shape[0], width = shape[1];
    py::array_t<uint8_t> out({lines, width, py::ssize_t(2)});
    const auto* from = static_cast<const uint8_t*>(rgb.data());
    uint8_t* to = out.mutable_data();
    // Declared after rgb and out, this guard ends first, so the GIL is back before either array's
    // reference is released.
    py::gil_scoped_release nogil;
    // Two RGB pixels (6 bytes) become one UYVY pair (4 bytes): 576 lines of 720 pixels give
    // 207,360 pairs. The contiguous copy makes the rows follow one another, so one flat walk
    // covers the whole picture.
    const size_t pairs = static_cast<size_t>(lines) * static_cast<size_t>(width) / 2;
    for (size_t p = 0; p < pairs; ++p, from += 6, to += 4) {
        // Reverses the R, G, B bytes of each pixel.
        const uint8_t left[3] = {from[2], from[1], from[0]};  // the matrix takes B, G, R
        const uint8_t right[3] = {from[5], from[4], from[3]};
        oxm::colour::uyvyPairOf(left, right, to);
    }
    return std::move(out);
}

}  // namespace

void addFieldOps(py::module_& m) {
    m.def("from_rgb", &fromRgb, py::arg("rgb"),
          R"doc(from_rgb(rgb) -> numpy.ndarray

An 8-bit RGB picture, uint8 (lines, width, 3) with an even width (a clip's
field: (lines, 720, 3)), of any layout (a strided view is copied once), as a
UYVY field, uint8 (lines, width, 2): studio
range BT.601 through the library's own colour matrix, the bytes its stills
get. Each pixel pair keeps its left pixel's chroma, so to_rgb(from_rgb(x))
gives x back as far as 4:2:2 and rounding allow.)doc");
    // FrameType and Shift are registered before convert_field and half_line_shift, because
    // pybind11 turns their default enum arguments into Python objects when def runs, and that
    // needs the type already known.
    py::enum_<OXMLIB_FRAMETYPE>(m, "FrameType",
                                "Where a picture's lines sit: a whole frame, field 1 or field 2 (each also in "
                                "the 243-line raster of 525-line video).")
        .value("FRAME", OXMLIB_FRAMETYPE_FRAME, "A picture with no field placement.")
        .value("FIELD1", OXMLIB_FRAMETYPE_FIELD1, "Field 1 (the 243-line form when the height is 243).")
        .value("FIELD2", OXMLIB_FRAMETYPE_FIELD2,
               "Field 2, half a line below field 1 (the 243-line form when the height is 243).")
        .value("FIELD1_243", OXMLIB_FRAMETYPE_FIELD1_243, "Field 1 in a 243-line raster, whatever the height.")
        .value("FIELD2_243", OXMLIB_FRAMETYPE_FIELD2_243, "Field 2 in a 243-line raster, whatever the height.");
    py::enum_<OXMLIB_HLSTYPE>(m, "Shift", "The direction of half_line_shift.")
        .value("FIELD1_TO_FIELD2", OXMLIB_HLSTYPE_FIELD1_TO_FIELD2, "The picture takes field 2 line positions.")
        .value("FIELD2_TO_FIELD1", OXMLIB_HLSTYPE_FIELD2_TO_FIELD1, "The picture takes field 1 line positions.");

    m.def("convert_field", &convertField, py::arg("yuv") = py::none(), py::arg("key") = py::none(), py::kw_only(),
          py::arg("src_type") = OXMLIB_FRAMETYPE_FIELD1, py::arg("dst_type") = OXMLIB_FRAMETYPE_FIELD1,
          py::arg("lines") = py::none(), py::arg("width") = py::none(), py::arg("interpolate") = false,
          R"doc(convert_field(yuv=None, key=None, *, src_type=FrameType.FIELD1, dst_type=FrameType.FIELD1,
              lines=None, width=None, interpolate=False) -> (yuv, key)

Converts a picture between field placements and sizes: another width
(nearest pixel), another height (line positions resampled; with
interpolate=True a line between two source lines blends them), 240 to or
from 243 lines, field 1 to or from field 2 placement.

yuv: uint8 (lines, width, 2) or (lines, 2 * width) in UYVY order.
key: uint8 (lines, width). Give either or both (of the same size).
lines, width: the result's size; the source's when None.
Returns new arrays (yuv in the form it was given, key), None for a plane not
given. The source is not changed.)doc");
    m.def("half_line_shift", &halfLineShift, py::arg("yuv") = py::none(), py::arg("key") = py::none(),
          py::kw_only(), py::arg("direction") = OXMLIB_HLSTYPE_FIELD1_TO_FIELD2,
          R"doc(half_line_shift(yuv=None, key=None, *, direction=Shift.FIELD1_TO_FIELD2) -> None

Moves a field by half a line, in place: each line becomes a mix of itself and
the neighbouring line (the line below for FIELD1_TO_FIELD2, above for
FIELD2_TO_FIELD1; the other way round for 243-line fields).

yuv: writeable C-contiguous uint8 (lines, width, 2) or (lines, 2 * width).
key: writeable C-contiguous uint8 (lines, width). Give either or both.)doc");
}

}  // namespace oxmpy
