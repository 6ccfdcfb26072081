"""Still images through Clip: one read-only, progressive frame at the
image's own size, byte for byte what the C++ flat interface delivers."""
import os
import shutil
from fractions import Fraction

import numpy as np
import pytest

import oxmlib2

FIXTURES = os.environ.get("OXM_STILL_FIXTURES", "")

# Images made by independent tools (tests/still/fixtures/make_fixtures.sh).
STILLS = {
    "rgb24.bmp": (6, 4, False),
    "pal8.bmp": (6, 4, False),
    "rgba32.tga": (6, 2, True),
    "colour420.jpg": (16, 8, False),
    "grey8.pgm": (None, None, False),
}


@pytest.fixture
def still(tmp_path):
    def copy(name):
        target = tmp_path / name
        shutil.copy(os.path.join(FIXTURES, name), target)
        return str(target)
    return copy


@pytest.mark.parametrize("name", STILLS)
def test_a_still_is_one_progressive_frame_as_cpp_reads_it(name, still, reference):
    path = still(name)
    width, height, alpha = STILLS[name]
    assert oxmlib2.probe(path) == "still"
    cpp = reference.still(path)
    with oxmlib2.Clip(path) as clip:
        width = width or clip.width
        height = height or clip.lines
        assert (clip.kind, clip.width, clip.lines, clip.fields, len(clip), clip.frames) == (
            "still", width, height, 1, 1, 1)
        assert (clip.rate, clip.field_rate, clip.has_video, clip.has_key, clip.has_audio) == (
            Fraction(1), Fraction(1), True, alpha, False)
        assert (clip.samples, clip.cadence) == (0, ())
        frame = clip.read(0)
        assert frame.field1.shape == (height, width, 2) and frame.field1.dtype == np.uint8
        assert frame.field1.ctypes.data % 4096 == 0
        assert np.array_equal(frame.field1.reshape(-1), cpp["field1"])
        assert frame.field2 is None and frame.key2 is None and frame.audio is None
        if alpha:
            assert frame.key1.shape == (height, width)
            assert np.array_equal(frame.key1.reshape(-1), cpp["key1"])
        else:
            assert frame.key1 is None
        assert clip.read(0, raw=True).field1.shape == (height, 2 * width)
        assert [f.field1.tobytes() for f in clip] == [frame.field1.tobytes()]
        # Each read is a fresh copy: changing one changes nothing else.
        frame.field1[...] = 0
        assert np.array_equal(clip.read(-1).field1.reshape(-1), cpp["field1"])


def test_a_still_is_read_only_and_has_one_frame(still):
    path = still("rgb24.bmp")
    with pytest.raises(oxmlib2.Error, match="read-only"):
        oxmlib2.Clip(path, "r+")
    with oxmlib2.Clip(path) as clip:
        with pytest.raises(oxmlib2.Error, match="read-only"):
            clip.write(0, field1=np.zeros((4, 6, 2), np.uint8))
        with pytest.raises(oxmlib2.Error, match="read-only"):
            clip.write_audio(0, np.zeros((1, 2), np.int32))
        with pytest.raises(IndexError, match="outside the still's 1 frames"):
            clip.read(1)
        with pytest.raises(ValueError, match="no audio"):
            clip.read_audio(0, 1)


def test_the_still_is_held_so_the_file_may_go(still):
    path = still("rgb24.bmp")
    with oxmlib2.Clip(path) as clip:
        first = clip.read(0).field1.copy()
        os.remove(path)
        assert np.array_equal(clip.read(0).field1, first)


def test_an_image_the_library_cannot_decode_raises(still, tmp_path):
    odd = still("odd5x3.bmp")  # UYVY holds pixels in pairs: the library delivers no odd-width picture
    with pytest.raises(oxmlib2.Error, match="cannot be decoded") as raised:
        oxmlib2.Clip(odd)
    assert isinstance(raised.value, OSError) and raised.value.filename == odd
    broken = tmp_path / "broken.bmp"
    broken.write_bytes(b"BM" + bytes(40))
    with pytest.raises(oxmlib2.Error) as raised:
        oxmlib2.Clip(broken)
    assert raised.value.filename == str(broken)
