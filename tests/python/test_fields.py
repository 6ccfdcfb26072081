"""convert_field and half_line_shift on arrays give the bytes the C++ calls
give on the same pictures; arguments the calls cannot take are refused."""
import numpy as np
import pytest

import oxmlib2
from oxmlib2 import FrameType, Shift


def picture(lines, width, seed):
    rng = np.random.default_rng(seed)
    return rng.integers(0, 256, (lines, width, 2), dtype=np.uint8), rng.integers(0, 256, (lines, width), np.uint8)


CONVERSIONS = [
    # (source lines, width, type) -> (lines, width, type), interpolate
    ((240, 720, FrameType.FIELD1), (243, 720, FrameType.FIELD1), False),
    ((243, 720, FrameType.FIELD2), (240, 720, FrameType.FIELD1), True),
    ((288, 720, FrameType.FIELD1), (288, 720, FrameType.FIELD2), True),
    ((288, 720, FrameType.FRAME), (144, 360, FrameType.FRAME), False),
    ((576, 720, FrameType.FRAME), (288, 2100, FrameType.FIELD2), True),
    ((60, 64, FrameType.FIELD2_243), (61, 66, FrameType.FIELD1_243), True),
]


@pytest.mark.parametrize("src,dst,interpolate", CONVERSIONS)
@pytest.mark.parametrize("with_key", [False, True])
def test_convert_field_matches_the_cpp_call(src, dst, interpolate, with_key, reference, tmp_path):
    yuv, key = picture(src[0], src[1], 1)
    yuv.tofile(tmp_path / "in.yuv")
    key.tofile(tmp_path / "in.key")
    reference.run("convert", tmp_path / "in", src[1], src[0], int(src[2]), tmp_path / "out", dst[1], dst[0],
                  int(dst[2]), int(interpolate), int(with_key))
    yuv.flags.writeable = False  # the source is only read
    got_yuv, got_key = oxmlib2.convert_field(yuv, key if with_key else None, src_type=src[2], dst_type=dst[2],
                                             lines=dst[0], width=dst[1], interpolate=interpolate)
    assert got_yuv.shape == (dst[0], dst[1], 2) and got_yuv.dtype == np.uint8
    assert np.array_equal(got_yuv.reshape(-1), np.fromfile(tmp_path / "out.yuv", np.uint8))
    if with_key:
        assert got_key.shape == (dst[0], dst[1])
        assert np.array_equal(got_key.reshape(-1), np.fromfile(tmp_path / "out.key", np.uint8))
    else:
        assert got_key is None


def test_convert_field_forms_and_defaults():
    yuv, key = picture(288, 720, 2)
    same, _ = oxmlib2.convert_field(yuv)  # same size and placement: the picture itself
    assert np.array_equal(same, yuv) and same is not yuv
    raw, only_key = oxmlib2.convert_field(yuv.reshape(288, 1440), key, lines=144)
    assert raw.shape == (144, 1440) and only_key.shape == (144, 720)
    no_yuv, k = oxmlib2.convert_field(key=key, width=361)  # a key plane alone may be any width
    assert no_yuv is None and k.shape == (288, 361)
    shaped, _ = oxmlib2.convert_field(yuv, lines=144)
    assert np.array_equal(raw.reshape(144, 720, 2), shaped)


@pytest.mark.parametrize("lines,direction,with_key", [
    (288, Shift.FIELD1_TO_FIELD2, True), (288, Shift.FIELD2_TO_FIELD1, False),
    (243, Shift.FIELD1_TO_FIELD2, True), (243, Shift.FIELD2_TO_FIELD1, True)])
def test_half_line_shift_matches_the_cpp_call(lines, direction, with_key, reference, tmp_path):
    yuv, key = picture(lines, 720, 3)
    yuv.tofile(tmp_path / "p.yuv")
    key.tofile(tmp_path / "p.key")
    reference.run("shift", tmp_path / "p", 720, lines, int(direction), int(with_key))
    before = yuv.copy()
    assert oxmlib2.half_line_shift(yuv, key if with_key else None, direction=direction) is None
    assert not np.array_equal(yuv, before)
    assert np.array_equal(yuv.reshape(-1), np.fromfile(tmp_path / "p.yuv", np.uint8))
    if with_key:
        assert np.array_equal(key.reshape(-1), np.fromfile(tmp_path / "p.key", np.uint8))


def test_half_line_shift_of_a_raw_plane_equals_the_shaped_one():
    yuv, _ = picture(288, 720, 4)
    raw = yuv.reshape(288, 1440).copy()
    oxmlib2.half_line_shift(yuv)
    oxmlib2.half_line_shift(raw)
    assert np.array_equal(raw.reshape(288, 720, 2), yuv)


YUV, KEY = picture(16, 8, 5)


@pytest.mark.parametrize("call,error,message", [
    (lambda: oxmlib2.convert_field(), ValueError, "give yuv, key or both"),
    (lambda: oxmlib2.convert_field(YUV.astype(np.int16)), TypeError, "yuv must have dtype uint8"),
    (lambda: oxmlib2.convert_field(YUV.tolist()), TypeError, "yuv must be a NumPy array"),
    (lambda: oxmlib2.convert_field(np.zeros((16, 8, 3), np.uint8)), ValueError, "yuv must have shape"),
    (lambda: oxmlib2.convert_field(np.zeros((16, 7, 2), np.uint8)), ValueError, "even width"),
    (lambda: oxmlib2.convert_field(np.zeros((16, 14), np.uint8)), ValueError, "even width"),
    (lambda: oxmlib2.convert_field(YUV, KEY[:, :4]), ValueError, "key has shape \\(16, 4\\) but yuv is 16 lines"),
    (lambda: oxmlib2.convert_field(YUV, width=9), ValueError, "width must be even"),
    (lambda: oxmlib2.convert_field(YUV, lines=0), ValueError, "1 to 65535"),
    (lambda: oxmlib2.convert_field(YUV, lines=70000), ValueError, "1 to 65535"),
    (lambda: oxmlib2.convert_field(np.zeros((0, 8, 2), np.uint8)), ValueError, "1 to 65535"),
    (lambda: oxmlib2.convert_field(YUV[::2]), ValueError, "C-contiguous"),
    (lambda: oxmlib2.convert_field(YUV, src_type=7), TypeError, "incompatible"),
    (lambda: oxmlib2.half_line_shift(np.frombuffer(bytes(16 * 16), np.uint8).reshape(16, 8, 2)), ValueError,
     "writeable"),
    (lambda: oxmlib2.half_line_shift(YUV, YUV.reshape(16, 16)), ValueError, "key has shape"),
    (lambda: oxmlib2.half_line_shift(YUV.reshape(-1)[:128].reshape(16, 4, 2),
                                     YUV.reshape(-1)[64:128].reshape(16, 4)), ValueError, "overlap"),
])
def test_arguments_the_calls_cannot_take(call, error, message):
    kept = YUV.copy(), KEY.copy()
    with pytest.raises(error, match=message):
        call()
    assert np.array_equal(YUV, kept[0]) and np.array_equal(KEY, kept[1])
