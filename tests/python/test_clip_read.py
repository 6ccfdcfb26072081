"""Reading clip files: the arrays hold exactly the bytes on disk and exactly
what the C++ interface reads, in the shapes and dtypes the module promises."""
import subprocess
from fractions import Fraction

import numpy as np
import pytest

import oxmlib2
from conftest import AUDIO_525, AUDIO_625, audio, key, sample_values, video

LAYOUTS = {
    "625 video key audio": ([video(288), video(288), key(288), key(288), audio(AUDIO_625)], 288, Fraction(25)),
    "525/243 video audio": ([video(243), video(243), audio(AUDIO_525)], 243, Fraction(30000, 1001)),
    "525/240 video key": ([video(240), video(240), key(240), key(240)], 240, Fraction(30000, 1001)),
}


@pytest.mark.parametrize("name", LAYOUTS)
def test_frames_match_the_file_and_the_cpp_interface(name, make_clip, reference):
    streams, lines, rate = LAYOUTS[name]
    clip_file = make_clip(streams, frames=6)
    with oxmlib2.Clip(clip_file.path) as clip:
        assert (clip.kind, clip.lines, clip.width, clip.fields, clip.frames, len(clip)) == (
            "clip", lines, 720, 2, 6, 6)
        assert clip.rate == rate and clip.field_rate == 2 * rate
        assert isinstance(clip.rate, Fraction)
        for n in (0, 4, 5):
            frame = clip.read(n)
            cpp = reference.frame(clip_file.path, n)
            for index, part in enumerate(("field1", "field2", "key1", "key2")):
                got = getattr(frame, part)
                stream = [i for i, s in enumerate(streams) if s.kind == 1][index] if part in cpp else None
                if part not in cpp:
                    assert got is None
                    continue
                width_shape = (lines, 720, 2) if part.startswith("field") else (lines, 720)
                assert got.shape == width_shape and got.dtype == np.uint8
                assert got.flags.c_contiguous
                assert np.array_equal(got.reshape(-1), cpp[part])
                assert np.array_equal(got.reshape(-1), clip_file.picture(n, stream))
            if clip.has_audio:
                assert frame.audio.dtype == np.int32 and frame.audio.shape == (clip_file.cadence[n % 5], 2)
                assert np.array_equal(frame.audio, clip_file.audio(n))
                assert np.array_equal(frame.audio.reshape(-1), cpp["audio"])
            else:
                assert frame.audio is None


def test_uyvy_order_and_raw_form_view_the_same_bytes(make_clip):
    clip_file = make_clip([video(288), video(288)], frames=1)
    with oxmlib2.Clip(clip_file.path) as clip:
        frame, raw = clip.read(0), clip.read(0, raw=True)
    on_disk = clip_file.picture(0, 0).reshape(288, 1440)
    assert raw.field1.shape == (288, 1440)
    assert np.array_equal(raw.field1, on_disk)
    # [..., 0]: Cb, Cr of each pixel pair in turn; [..., 1]: the luma of every pixel.
    assert np.array_equal(frame.field1[:, :, 1], on_disk[:, 1::2])
    assert np.array_equal(frame.field1[:, 0::2, 0], on_disk[:, 0::4])
    assert np.array_equal(frame.field1[:, 1::2, 0], on_disk[:, 2::4])


def test_arrays_are_page_aligned_and_own_their_memory(make_clip):
    clip_file = make_clip([video(243), video(243), key(243), key(243), audio(AUDIO_525)], frames=1)
    with oxmlib2.Clip(clip_file.path) as clip:
        frame = clip.read(0)
    for part in (frame.field1, frame.field2, frame.key1, frame.key2):
        assert part.ctypes.data % 4096 == 0
        assert part.flags.writeable
    assert (frame.audio.ctypes.data - 16) % 4096 == 0  # past the chunk's 16-byte header
    kept = frame.field2
    del frame
    assert np.array_equal(kept.reshape(-1), clip_file.picture(0, 1))  # the block lives as long as an array


def test_len_iteration_and_negative_numbers(make_clip):
    clip_file = make_clip([video(288), video(288), audio()], frames=4)
    with oxmlib2.Clip(clip_file.path) as clip:
        frames = list(clip)
        assert len(frames) == len(clip) == 4
        for n, frame in enumerate(frames):
            assert np.array_equal(frame.field1.reshape(-1), clip_file.picture(n, 0))
        assert np.array_equal(clip.read(-1).field2.reshape(-1), clip_file.picture(3, 1))
        assert np.array_equal(clip.read(-4).audio, clip_file.audio(0))
        for n in (4, -5, 2**40):
            with pytest.raises(IndexError, match="outside the clip's 4 frames"):
                clip.read(n)


def test_a_record_cut_short_is_not_a_frame(make_clip):
    clip_file = make_clip([video(288), video(288), audio()], frames=2, extra_tail=1000)
    with oxmlib2.Clip(clip_file.path) as clip:
        assert len(clip) == 2
        with pytest.raises(IndexError):
            clip.read(2)


CADENCE = [1601, 1601, 1602, 1602, 1602]


@pytest.mark.parametrize("first,count", [(0, 0), (0, 10), (1595, 12), (8000, 16), (8008 + 1601 - 3, 3200), (0, 12811)])
@pytest.mark.parametrize("bits", [32, 16])
def test_read_audio_across_frames(first, count, bits, make_clip, reference):
    clip_file = make_clip([video(240), video(240), audio(AUDIO_525)], frames=8, cadence=CADENCE)
    with oxmlib2.Clip(clip_file.path) as clip:
        assert clip.cadence == tuple(CADENCE)
        assert clip.samples == 8008 + 1601 + 1601 + 1602
        got = clip.read_audio(first, count, bits=bits)
    expected = sample_values(first, count)
    if bits == 16:
        expected = (expected >> 16).astype(np.int16)
    assert got.dtype == expected.dtype and got.shape == (count, 2)
    assert np.array_equal(got, expected)
    if count:
        assert np.array_equal(got, reference.audio(clip_file.path, first, count, bits))


def test_read_audio_refuses_what_the_clip_does_not_hold(make_clip):
    with_audio = make_clip([video(288), video(288), audio()], frames=2)
    without = make_clip([video(288), video(288)], frames=2)
    with oxmlib2.Clip(with_audio.path) as clip:
        with pytest.raises(IndexError, match="outside the clip's 3840 samples"):
            clip.read_audio(3830, 11)
        for args, message in [((-1, 1), "negative"), ((0, -1), "negative"), ((0, 2**32), "below 2\\*\\*32"),
                              ((0, 1, 24), "16 or 32")]:
            with pytest.raises(ValueError, match=message):
                clip.read_audio(*args)
    with oxmlib2.Clip(without.path) as clip:
        assert clip.samples == 0 and clip.cadence == () and not clip.has_audio
        with pytest.raises(ValueError, match="no audio"):
            clip.read_audio(0, 1)
        assert clip.read(0).audio is None


def test_streams_take_their_roles_as_the_file_gives_them(make_clip):
    # One video field only, a stream of an unknown kind (no chunk) and audio
    # first: field2 is None and every chunk is found where it lies.
    streams = [audio(AUDIO_625), video(288)]
    clip_file = make_clip(streams, frames=2)
    with oxmlib2.Clip(clip_file.path) as clip:
        assert clip.has_video and not clip.has_key and clip.lines == 288
        frame = clip.read(1)
    assert frame.field2 is None and frame.key1 is None
    assert np.array_equal(frame.field1.reshape(-1), clip_file.picture(1, 1))
    assert np.array_equal(frame.audio, clip_file.audio(1))


def test_key_only_and_audio_only_clips(make_clip):
    keys = make_clip([key(243), key(243)], frames=1)
    with oxmlib2.Clip(keys.path) as clip:
        assert (clip.has_video, clip.has_key, clip.lines, clip.width) == (False, True, 243, 720)
        frame = clip.read(0)
        assert frame.field1 is None and frame.key1.shape == (243, 720)
        assert np.array_equal(frame.key2.reshape(-1), keys.picture(0, 1))
    sound = make_clip([audio(AUDIO_525)], frames=3)
    with oxmlib2.Clip(sound.path) as clip:
        assert (clip.has_video, clip.lines, clip.width, clip.rate) == (False, 0, 0, Fraction(30000, 1001))
        assert np.array_equal(clip.read(2).audio, sound.audio(2))


def test_a_chunk_larger_than_its_field_is_read_whole_without_overrun(make_clip, reference):
    # A file may declare bigger chunks than its fields need; the library reads
    # whole chunks, so the module's buffers must be sized from the table.
    big = 414720 + 8 * 4096
    clip_file = make_clip([video(288, chunk=big), video(288), key(288, chunk=207360 + 512)], frames=3)
    with oxmlib2.Clip(clip_file.path) as clip:
        for n in range(3):
            frame = clip.read(n)
            assert np.array_equal(frame.field1.reshape(-1), clip_file.picture(n, 0))
            assert np.array_equal(frame.field2.reshape(-1), clip_file.picture(n, 1))
            assert np.array_equal(frame.key1.reshape(-1), clip_file.picture(n, 2))
            assert np.array_equal(frame.key1.reshape(-1), reference.frame(clip_file.path, n)["key1"])


def test_a_chunk_smaller_than_its_field_is_refused(make_clip):
    clip_file = make_clip([video(288, chunk=512 * 10), video(288)], frames=1)
    with pytest.raises(oxmlib2.Error, match="field1: a chunk of 5120 bytes cannot hold the 414720 bytes"):
        oxmlib2.Clip(clip_file.path)


def test_the_default_rate_of_a_clip_that_fixes_none(make_clip):
    clip_file = make_clip([audio(13824)], frames=1, cadence=[1920] * 5)
    with oxmlib2.Clip(clip_file.path) as clip:
        assert float(clip.field_rate) == float(np.float32(59.94006))
        assert clip.rate == clip.field_rate / 2


def test_frames_kept_by_the_caller_are_never_reused_for_later_reads(make_clip):
    # Blocks of released frames serve later reads; a frame still referenced
    # (even through one array of it) must keep its bytes.
    clip_file = make_clip([video(288), video(288), audio()], frames=6)
    with oxmlib2.Clip(clip_file.path) as clip:
        kept = clip.read(0)
        only_audio = clip.read(1).audio
        view = clip.read(2).field2[10:20]
        for _ in range(3):
            for n in range(6):
                frame = clip.read(n)
                assert np.array_equal(frame.field1.reshape(-1), clip_file.picture(n, 0))
                del frame
    assert np.array_equal(kept.field1.reshape(-1), clip_file.picture(0, 0))
    assert np.array_equal(kept.audio, clip_file.audio(0))
    assert np.array_equal(only_audio, clip_file.audio(1))
    assert np.array_equal(view.reshape(-1), clip_file.picture(2, 1).reshape(288, 1440)[10:20].reshape(-1))


def test_indices_and_slices(make_clip):
    clip_file = make_clip([video(243), video(243), audio(AUDIO_525)], frames=5)
    with oxmlib2.Clip(clip_file.path) as clip:
        assert np.array_equal(clip[-1].field1, clip.read(4).field1)
        assert np.array_equal(clip[np.int64(2)].field2.reshape(-1), clip_file.picture(2, 1))
        wanted = [4, 2, 0]
        got = list(clip[::-2])
        assert len(got) == 3
        for n, frame in zip(wanted, got):
            assert np.array_equal(frame.field1.reshape(-1), clip_file.picture(n, 0))
            assert np.array_equal(frame.audio, clip_file.audio(n))
        assert list(clip[7:9]) == []
        with pytest.raises(IndexError):
            clip[5]
        with pytest.raises(IndexError):
            clip[2**70]
        with pytest.raises(TypeError, match="integers or slices"):
            clip["1"]


@pytest.mark.parametrize("lines", [243, 288])
def test_reading_into_the_callers_arrays(lines, make_clip):
    streams = [video(lines), video(lines), key(lines), key(lines), audio(AUDIO_525 if lines == 243 else AUDIO_625)]
    clip_file = make_clip(streams, frames=3)
    with oxmlib2.Clip(clip_file.path) as clip:
        out = clip.read(0)  # page-aligned arrays with room for whole chunks
        plain = oxmlib2.Frame(np.zeros((lines, 1440), np.uint8), None, np.zeros((lines, 720), np.uint8), None,
                              np.zeros((1920, 2), np.int32))
        for target in (out, plain):
            addresses = [None if a is None else a.ctypes.data for a in target]
            got = clip.read(1, out=target)
            assert [None if a is None else a.ctypes.data for a in got[:4]] == addresses[:4]  # the same arrays
            assert np.array_equal(got.field1.reshape(-1), clip_file.picture(1, 0))
            assert np.array_equal(got.key1.reshape(-1), clip_file.picture(1, 2))
            assert np.array_equal(got.audio, clip_file.audio(1))
            assert np.shares_memory(got.audio, target.audio)
        assert np.array_equal(out.field2.reshape(-1), clip_file.picture(1, 1))
        assert plain.field2 is None and np.array_equal(plain.field1.reshape(-1), clip_file.picture(1, 0))


def test_wrong_arrays_for_out_are_refused_and_nothing_is_read(make_clip):
    clip_file = make_clip([video(288), video(288), audio()], frames=2)
    with oxmlib2.Clip(clip_file.path) as clip:
        good = np.full((288, 720, 2), 7, np.uint8)
        frozen = np.zeros((288, 720, 2), np.uint8)
        frozen.flags.writeable = False
        cases = [
            (oxmlib2.Frame(good, np.zeros((288, 720, 2), np.int16), None, None, None), TypeError, "uint8"),
            (oxmlib2.Frame(good, np.zeros((240, 720, 2), np.uint8), None, None, None), ValueError, "shape"),
            (oxmlib2.Frame(good, np.zeros((288, 720, 4), np.uint8)[..., :2], None, None, None), ValueError,
             "C-contiguous"),
            (oxmlib2.Frame(good, frozen, None, None, None), ValueError, "writeable"),
            (oxmlib2.Frame(good, None, np.zeros((288, 720), np.uint8), None, None), ValueError, "no key1"),
            (oxmlib2.Frame(good, good, None, None, None), ValueError, "overlap"),
            (oxmlib2.Frame(good, None, None, None, np.zeros((1000, 2), np.int32)), ValueError, "out.audio holds"),
            ((good,), TypeError, "oxmlib2.Frame"),
        ]
        for out, error, message in cases:
            with pytest.raises(error, match=message):
                clip.read(1, out=out)
            assert (good == 7).all(), message


def test_a_525_line_clip_reads_frame_after_frame_into_the_frame_it_returned(make_clip):
    # The cadence gives 1601, 1601, 1602, 1602, 1602 samples: each read
    # returns fewer samples than the next frame needs, and the next read
    # still has the whole array behind them.
    clip_file = make_clip([video(243), video(243), audio(AUDIO_525)], frames=7)
    with oxmlib2.Clip(clip_file.path) as clip:
        frame = clip.read(0)
        addresses = [a.ctypes.data for a in (frame.field1, frame.field2, frame.audio)]
        for n in range(1, 7):
            frame = clip.read(n, out=frame)
            assert [a.ctypes.data for a in (frame.field1, frame.field2, frame.audio)] == addresses
            assert frame.audio.shape == (clip_file.cadence[n % 5], 2)
            assert np.array_equal(frame.audio, clip_file.audio(n)), n
            assert np.array_equal(frame.field2.reshape(-1), clip_file.picture(n, 1)), n
        # An array of the caller's that is one sample short is its own room:
        # refused before anything is read.
        short = oxmlib2.Frame(None, None, None, None, np.full((1601, 2), 5, np.int32))
        with pytest.raises(ValueError, match="out.audio holds 1601 samples, frame 2 has 1602"):
            clip.read(2, out=short)
        assert (short.audio == 5).all()
        # A view that starts elsewhere in a longer array is not widened.
        longer = np.full((1700, 2), 5, np.int32)
        with pytest.raises(ValueError, match="holds 1601"):
            clip.read(2, out=oxmlib2.Frame(None, None, None, None, longer[1:1602]))
        assert (longer == 5).all()


def test_from_rgb_is_ffmpegs_rgb_to_yuv422(tmp_path):
    rgb_path, yuv_path = tmp_path / "bars.rgb", tmp_path / "bars.uyvy"
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "smptebars=size=720x486", "-frames:v",
                    "1", "-pix_fmt", "rgb24", "-f", "rawvideo", "-y", str(rgb_path)], check=True)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "720x486",
                    "-i", str(rgb_path), "-vf", "scale=out_color_matrix=bt601:out_range=tv", "-sws_flags",
                    "accurate_rnd", "-pix_fmt", "uyvy422", "-f", "rawvideo", "-y", str(yuv_path)], check=True)
    rgb = np.fromfile(rgb_path, np.uint8).reshape(486, 720, 3)
    theirs = np.fromfile(yuv_path, np.uint8).reshape(486, 720, 2).astype(int)
    ours = oxmlib2.from_rgb(rgb)
    assert ours.dtype == np.uint8 and ours.shape == (486, 720, 2)
    ours = ours.astype(int)
    assert np.abs(ours[..., 1] - theirs[..., 1]).max() <= 1  # luma of every pixel
    # Chroma where both pixels of a pair have one colour (4:2:2 keeps one chroma a pair).
    same = (rgb[:, 0::2] == rgb[:, 1::2]).all(axis=2)
    assert same.mean() > 0.9
    for pixel in (0, 1):  # Cb at even pixels, Cr at odd ones
        assert np.abs(ours[:, pixel::2, 0] - theirs[:, pixel::2, 0])[same].max() <= 1
    back = oxmlib2.to_rgb(oxmlib2.from_rgb(rgb)).astype(int)
    assert np.abs(back - rgb)[np.repeat(same, 2, axis=1)].max() <= 3
    with pytest.raises(ValueError, match="even width"):
        oxmlib2.from_rgb(np.zeros((2, 719, 3), np.uint8))
    with pytest.raises(TypeError, match="uint8"):
        oxmlib2.from_rgb(np.zeros((2, 720, 3), np.float32))
