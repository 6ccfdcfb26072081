"""What a player asks of a clip: its format before the first frame, the
field order, and frames with both fields woven into one picture in that
order, compared with the fields as the file holds them."""
import os
from fractions import Fraction

import numpy as np
import pytest

import oxmlib2
from conftest import AUDIO_525, AUDIO_625, audio, key, video

# name: streams, frame lines, field order, rate, pixel aspect, key, sound
LAYOUTS = {
    "625 video key audio": ([video(288), video(288), key(288), key(288), audio(AUDIO_625)], 576, "top_first",
                            Fraction(25), Fraction(12, 11), True, True),
    "525/243 video audio": ([video(243), video(243), audio(AUDIO_525)], 486, "bottom_first",
                            Fraction(30000, 1001), Fraction(10, 11), False, True),
    "525/240 video key": ([video(240), video(240), key(240), key(240)], 480, "top_first",
                          Fraction(30000, 1001), Fraction(10, 11), True, False),
}


def woven(first, second, order):
    """Two fields as one picture: the first in time on the rows its order gives it."""
    picture = np.empty((2 * first.shape[0],) + first.shape[1:], first.dtype)
    top, bottom = (first, second) if order == "top_first" else (second, first)
    picture[0::2], picture[1::2] = top, bottom
    return picture


@pytest.mark.parametrize("name", LAYOUTS)
def test_the_format_tells_a_player_what_the_file_holds(name, make_clip):
    streams, lines, order, rate, aspect, has_key, sound = LAYOUTS[name]
    clip_file = make_clip(streams, frames=4)
    with oxmlib2.Clip(clip_file.path) as clip:
        f = clip.format
        assert (f.width, f.lines, f.field_order, f.rate, f.aspect, f.has_key) == (720, lines, order, rate, aspect,
                                                                                  has_key)
        assert (f.audio_channels, f.audio_rate, f.audio_bits) == ((2, 48000, 32) if sound else (0, 0, 0))
        assert f.frames == 4 and f.samples == (clip_file.first_sample(4) if sound else 0)
        assert clip.field_order == order
        assert isinstance(f, oxmlib2.Format) and order in repr(f)


@pytest.mark.parametrize("name", LAYOUTS)
def test_woven_frames_hold_each_field_on_its_rows(name, make_clip):
    streams, lines, order, _, _, has_key, _ = LAYOUTS[name]
    clip_file = make_clip(streams, frames=3)
    field = lines // 2
    with oxmlib2.Clip(clip_file.path) as clip:
        for n in (0, 2, -1):
            picture = clip.read_woven(n)
            assert picture.shape == (lines, 720, 2) and picture.dtype == np.uint8
            first, second = (clip_file.picture(n % 3, i).reshape(field, 720, 2) for i in (0, 1))
            assert np.array_equal(picture, woven(first, second, order)), n
            # The module's own weave of a Frame agrees with the library's.
            assert np.array_equal(oxmlib2.to_rgb(clip.read(n)), oxmlib2.to_rgb(picture))
            if has_key:
                keys = clip.read_woven(n, key=True)
                first, second = (clip_file.picture(n % 3, i).reshape(field, 720) for i in (2, 3))
                assert keys.shape == (lines, 720) and np.array_equal(keys, woven(first, second, order))
        with pytest.raises(IndexError):
            clip.read_woven(3)
        if not has_key:
            with pytest.raises(ValueError, match="no key"):
                clip.read_woven(0, key=True)


def test_woven_frames_go_into_the_callers_arrays_and_wrong_ones_are_refused(make_clip):
    clip_file = make_clip([video(288), video(288), key(288), key(288)], frames=2)
    with oxmlib2.Clip(clip_file.path) as clip:
        expected = clip.read_woven(1)
        # A view into a larger picture: whole rows, further apart than a row.
        canvas = np.zeros((600, 800, 2), np.uint8)
        view = canvas[10:586, 40:760]
        assert clip.read_woven(1, out=view) is view
        assert np.array_equal(view, expected)
        assert not canvas[:10].any() and not canvas[:, :40].any() and not canvas[:, 760:].any()
        keys = np.zeros((576, 720), np.uint8)
        assert clip.read_woven(1, out=keys) is keys  # the shape says it is the key
        assert np.array_equal(keys, clip.read_woven(1, key=True))
        frozen = np.zeros((576, 720, 2), np.uint8)
        frozen.flags.writeable = False
        untouched = np.full((576, 720, 2), 9, np.uint8)
        cases = [
            (np.zeros((576, 720, 2), np.int16), TypeError, "uint8"),
            (np.zeros((288, 720, 2), np.uint8), ValueError, "shape"),
            (np.full((576, 720, 4), 9, np.uint8)[..., :2], ValueError, "contiguous"),
            (untouched[::-1], ValueError, "contiguous"),
            (frozen, ValueError, "writeable"),
        ]
        for out, error, message in cases:
            with pytest.raises(error, match=message):
                clip.read_woven(1, out=out)
        assert (untouched == 9).all()
        with pytest.raises(ValueError, match="key=True"):
            clip.read_woven(1, out=np.zeros((576, 720, 2), np.uint8), key=True)


def test_the_format_follows_the_frames_written(tmp_path):
    path = tmp_path / "growing.oxm"
    oxmlib2.build(path, lines=486)
    with oxmlib2.Clip(path, "r+") as clip:
        assert (clip.format.frames, clip.format.samples) == (0, 0)
        field = np.zeros((243, 720, 2), np.uint8)
        clip.write(0, field1=field, field2=field, audio=np.zeros((1601, 2), np.int32))
        clip.write(1, field1=field, field2=field, audio=np.zeros((1601, 2), np.int32))
        assert (clip.format.frames, clip.format.samples) == (2, 3202)


def test_a_still_is_a_progressive_picture(tmp_path):
    picture = np.tile(np.arange(16, dtype=np.uint8).reshape(1, 16, 1), (8, 1, 3)) * 15
    path = tmp_path / "ramp.ppm"
    path.write_bytes(b"P6 16 8 255\n" + picture.tobytes())
    with oxmlib2.Clip(path) as clip:
        f = clip.format
        assert (f.width, f.lines, f.field_order, f.rate, f.aspect, f.frames) == (16, 8, "progressive", 1, 1, 1)
        assert clip.field_order == "progressive"
        assert np.array_equal(clip.read_woven(0), clip.read(0).field1)


def _access_modes_of(path):
    """The access modes (os.O_RDONLY, O_WRONLY, O_RDWR) of this process's
    open descriptors of `path`."""
    modes = set()
    for fd in os.listdir("/proc/self/fd"):
        try:
            if os.path.realpath(f"/proc/self/fd/{fd}") != os.path.realpath(path):
                continue
            with open(f"/proc/self/fdinfo/{fd}") as info:
                flags = next(int(line.split()[1], 8) for line in info if line.startswith("flags:"))
        except OSError:
            continue  # a descriptor closed meanwhile
        modes.add(flags & os.O_ACCMODE)
    return modes


@pytest.mark.skipif(not os.path.isdir("/proc/self/fdinfo"), reason="needs /proc/self/fdinfo (Linux)")
def test_a_clip_opened_to_read_holds_its_file_for_reading_only(make_clip):
    clip_file = make_clip([video(243), video(243), audio(AUDIO_525)], frames=2)
    with oxmlib2.Clip(clip_file.path) as clip:
        clip.read(1)
        clip.read_audio(0, 100)
        assert _access_modes_of(clip_file.path) == {os.O_RDONLY}
        with pytest.raises(oxmlib2.Error, match="mode 'r\\+'"):
            clip.write(0, field1=np.zeros((243, 720, 2), np.uint8))
    with oxmlib2.Clip(clip_file.path, "r+") as clip:
        assert os.O_RDWR in _access_modes_of(clip_file.path)
