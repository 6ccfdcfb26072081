"""Building clips and writing frames: what Python writes is on disk byte for
byte and reads back through the C++ interface; arrays of the wrong kind are
refused with errors that say what was wrong, and nothing is written then."""
import errno
import os
import struct

import numpy as np
import pytest

import oxmlib2
from conftest import sample_values

HEADER_BLOCK = 512


def frame_data(lines, n, samples):
    rng = np.random.default_rng(n)
    f1 = rng.integers(0, 256, (lines, 720, 2), dtype=np.uint8)
    f2 = rng.integers(0, 256, (lines, 1440), dtype=np.uint8)  # the raw form is accepted too
    return f1, f2, sample_values(n * 10000, samples)


@pytest.mark.parametrize("lines,field_lines,chunk,audio_chunk,cadence", [
    (576, 288, 414720, 15872, [1920] * 5),
    (486, 243, 350208, 13312, [1601, 1601, 1602, 1602, 1602]),
    (480, 240, 345600, 13312, [1601, 1601, 1602, 1602, 1602]),
])
def test_written_frames_are_on_disk_and_read_back_through_cpp(lines, field_lines, chunk, audio_chunk, cadence,
                                                               tmp_path, reference):
    path = str(tmp_path / "new.oxm")
    oxmlib2.build(path, lines=lines)
    assert os.path.getsize(path) == HEADER_BLOCK
    written = []
    with oxmlib2.Clip(path, "r+") as clip:
        assert (len(clip), clip.lines, clip.cadence) == (0, field_lines, tuple(cadence))
        for n in range(6):
            f1, f2, samples = frame_data(field_lines, n, clip.cadence[n % 5])
            clip.write(n, field1=f1, field2=f2, audio=samples)
            written.append((f1, f2, samples))
        assert len(clip) == 6
        for n, (f1, f2, samples) in enumerate(written):
            frame = clip.read(n)
            assert np.array_equal(frame.field1, f1) and np.array_equal(frame.field2.reshape(-1), f2.reshape(-1))
            assert np.array_equal(frame.audio, samples)
    record = 2 * chunk + audio_chunk
    assert os.path.getsize(path) == HEADER_BLOCK + 6 * record
    with open(path, "rb") as f:
        data = f.read()
    for n, (f1, f2, samples) in enumerate(written):
        cpp = reference.frame(path, n)
        assert np.array_equal(cpp["field1"], f1.reshape(-1)) and np.array_equal(cpp["field2"], f2.reshape(-1))
        assert np.array_equal(cpp["audio"], samples.reshape(-1))
        at = HEADER_BLOCK + n * record
        assert data[at:at + f1.nbytes] == f1.tobytes()
        assert data[at + f1.nbytes:at + chunk] == bytes(chunk - f1.nbytes)  # the chunk's tail is zero
        audio_at = at + 2 * chunk
        assert data[audio_at:audio_at + 8] == b"AS48" + struct.pack("<i", samples.nbytes)
        assert data[audio_at + 16:audio_at + 16 + samples.nbytes] == samples.tobytes()
    # The audio of frames written whole reads back sample-accurately across them.
    with oxmlib2.Clip(path) as clip:
        first = cadence[0] - 5
        got = clip.read_audio(first, 10)
        assert np.array_equal(got[:5], written[0][2][-5:]) and np.array_equal(got[5:], written[1][2][:5])


def test_parts_not_given_keep_what_the_file_holds(tmp_path):
    path = str(tmp_path / "keep.oxm")
    oxmlib2.build(path, lines=576)
    f1, f2, samples = frame_data(288, 0, 1920)
    with oxmlib2.Clip(path, "r+") as clip:
        clip.write(0, field1=f1, field2=f2, audio=samples)
        clip.write(0, field2=np.zeros((288, 720, 2), np.uint8))
        frame = clip.read(0)
    assert np.array_equal(frame.field1, f1) and not frame.field2.any()
    assert np.array_equal(frame.audio, samples)


def test_page_aligned_whole_chunk_arrays_and_others_write_the_same(tmp_path):
    # An array that is a whole page-aligned chunk goes to the file as it is;
    # any other is staged. Both must land identically.
    path = str(tmp_path / "aligned.oxm")
    oxmlib2.build(path, lines=576, audio=False)
    with oxmlib2.Clip(path, "r+") as clip:
        clip.write(0, field1=np.zeros((288, 720, 2), np.uint8), field2=np.zeros((288, 720, 2), np.uint8))
        aligned = clip.read(0).field1  # a page-aligned array of the library's block
        aligned[...] = 200
        assert aligned.ctypes.data % 4096 == 0
        offset = np.empty(414720 + 1, np.uint8)[1:].reshape(288, 720, 2)  # not aligned
        offset[...] = 201
        clip.write(1, field1=aligned, field2=offset)
        frame = clip.read(1)
    assert (frame.field1 == 200).all() and (frame.field2 == 201).all()


@pytest.mark.parametrize("kwargs,error,message", [
    ({"field1": [[0] * 1440] * 288}, TypeError, "field1 must be a NumPy array, not list"),
    ({"field1": np.zeros((288, 720, 2), np.int16)}, TypeError, "field1 must have dtype uint8.*not int16"),
    ({"field2": np.zeros((288, 720, 2), np.float32)}, TypeError, "field2 must have dtype uint8"),
    ({"field1": np.zeros((243, 720, 2), np.uint8)}, ValueError,
     r"field1 must have shape \(288, 720, 2\) or \(288, 1440\), not \(243, 720, 2\)"),
    ({"field1": np.zeros((288, 720), np.uint8)}, ValueError, r"not \(288, 720\)"),
    ({"field1": np.zeros((720, 288, 2), np.uint8).transpose(1, 0, 2)}, ValueError, "C-contiguous"),
    ({"field1": np.zeros((288, 1440 * 2), np.uint8)[:, ::2]}, ValueError, "C-contiguous"),
    ({"audio": np.zeros((1919, 2), np.int32)}, ValueError, r"audio must have shape \(1920, 2\)"),
    ({"audio": np.zeros((1920, 2), np.dtype(">i4"))}, TypeError, "audio must have dtype int32"),
    ({"audio": np.zeros((1920, 2), np.int16)}, TypeError, "audio must have dtype int32"),
    ({"key1": np.zeros((288, 720), np.uint8)}, ValueError, "this clip has no key1"),
    ({}, ValueError, "needs at least one of"),
])
def test_wrong_arrays_are_refused_and_nothing_is_written(kwargs, error, message, tmp_path):
    path = str(tmp_path / "refuse.oxm")
    oxmlib2.build(path, lines=576)
    with oxmlib2.Clip(path, "r+") as clip:
        good = np.zeros((288, 720, 2), np.uint8)
        # With a good part beside the wrong one: neither may reach the file.
        other = "field2" if "field1" in kwargs else "field1"
        parts = {other: good, **kwargs} if kwargs else {}
        with pytest.raises(error, match=message):
            clip.write(0, **parts)
        assert len(clip) == 0
    assert os.path.getsize(path) == HEADER_BLOCK


def test_a_clip_opened_for_reading_is_not_written(tmp_path):
    path = str(tmp_path / "ro.oxm")
    oxmlib2.build(path, lines=576)
    with oxmlib2.Clip(path) as clip:
        with pytest.raises(oxmlib2.Error, match="read-only") as raised:
            clip.write(0, field1=np.zeros((288, 720, 2), np.uint8))
        assert raised.value.errno == errno.EBADF
    assert os.path.getsize(path) == HEADER_BLOCK


def test_frame_numbers_of_writes(tmp_path):
    path = str(tmp_path / "numbers.oxm")
    oxmlib2.build(path, lines=576, video=False)
    with oxmlib2.Clip(path, "r+") as clip:
        samples = sample_values(0, 1920)
        clip.write(2, audio=samples)  # beyond the end: the clip grows to cover it
        assert len(clip) == 3
        clip.write(-1, audio=samples + 1)
        assert np.array_equal(clip.read(2).audio, samples + 1)
        with pytest.raises(IndexError):
            clip.write(-4, audio=samples)
        with pytest.raises(IndexError, match="beyond the last frame"):
            clip.write(2**32 - 1, audio=samples)


@pytest.mark.parametrize("kwargs,field_lines,audio_chunk", [
    ({"lines": 576}, 288, 15872),
    ({"lines": 288}, 288, 15872),
    ({"lines": 486}, 243, 13312),
    ({"lines": 240}, 240, 13312),
    ({"lines": 576, "video": False}, 0, 15872),   # sound alone: its lines choose the audio chunk
    ({"lines": 480, "video": False}, 0, 13312),
    ({"lines": 486, "key": True}, 243, 13312),
    ({"lines": 288, "key": True}, 288, 15872),
])
def test_build_makes_the_clip_asked_for(kwargs, field_lines, audio_chunk, tmp_path):
    path = str(tmp_path / "b.oxm")
    oxmlib2.build(path, **kwargs)
    with oxmlib2.Clip(path) as clip:
        assert (clip.lines, clip.has_key, clip.has_audio, len(clip)) == (
            field_lines, kwargs.get("key", False), True, 0)
        assert clip.cadence == ((1920,) * 5 if audio_chunk == 15872 else (1601, 1601, 1602, 1602, 1602))
    with open(path, "rb") as f:
        head = f.read(HEADER_BLOCK)
    count = struct.unpack_from("<i", head, 12)[0]
    assert struct.unpack_from("<hhI", head, 24 + 24 * (count - 1)) == (2, 2, audio_chunk)


def test_build_refuses_what_cannot_be_a_clip_and_keeps_existing_files(tmp_path):
    path = tmp_path / "exists.oxm"
    path.write_bytes(b"precious")
    with pytest.raises(FileExistsError, match="overwrite=True") as raised:
        oxmlib2.build(path)
    assert isinstance(raised.value, oxmlib2.Error)
    assert raised.value.errno == errno.EEXIST and path.read_bytes() == b"precious"
    oxmlib2.build(path, overwrite=True)
    assert path.stat().st_size == HEADER_BLOCK
    for kwargs, message in [({"lines": 250}, "lines must be 240, 243 or 288"),
                            ({"lines": 0, "video": False}, "lines must be 240, 243 or 288"),
                            ({"lines": 576, "video": False, "key": True}, "key=True needs video=True"),
                            ({"video": False, "audio": False}, "needs video or audio"),
                            ({"video": False, "audio": False, "key": True}, "needs video or audio")]:
        with pytest.raises(ValueError, match=message):
            oxmlib2.build(tmp_path / "never.oxm", **kwargs)
    assert not (tmp_path / "never.oxm").exists()
    with pytest.raises(oxmlib2.Error, match="cannot be built"):
        oxmlib2.build(tmp_path / "no-such-folder" / "x.oxm")


@pytest.mark.parametrize("lines,cadence", [(576, [1920] * 5), (480, [1601, 1601, 1602, 1602, 1602])])
def test_written_sound_lands_across_frames_and_reads_back_through_cpp(lines, cadence, tmp_path, reference):
    path = str(tmp_path / "sound.oxm")
    oxmlib2.build(path, lines=lines)
    field_lines = lines // 2
    pictures = [frame_data(field_lines, n, cadence[n % 5])[:2] for n in range(4)]
    with oxmlib2.Clip(path, "r+") as clip:
        for n, (f1, f2) in enumerate(pictures):
            clip.write(n, field1=f1, field2=f2)
        # A run from inside frame 0 across frames 1 and 2 into frame 3.
        first = cadence[0] - 7
        count = cadence[1] + cadence[2] + 20
        run = sample_values(500, count)
        clip.write_audio(first, run)
        assert np.array_equal(clip.read_audio(first, count), run)
        # The frames' own reads see the same samples in the same places,
        # and the fields are untouched.
        joined = np.concatenate([clip.read(n).audio for n in range(4)])
        assert np.array_equal(joined[first:first + count], run)
        assert not joined[:first].any() and not joined[first + count:].any()
        for n, (f1, f2) in enumerate(pictures):
            frame = clip.read(n)
            assert np.array_equal(frame.field1, f1) and np.array_equal(frame.field2.reshape(-1), f2.reshape(-1))
    assert np.array_equal(reference.audio(path, first, count, 32), run)


def test_sixteen_bit_sound_is_stored_as_the_upper_bits(tmp_path, reference):
    path = str(tmp_path / "s16.oxm")
    oxmlib2.build(path, lines=576)
    values = np.array([[0, -1], [32767, -32768], [1, 0x1234]], np.int16)
    with oxmlib2.Clip(path, "r+") as clip:
        clip.write(0, field1=np.zeros((288, 720, 2), np.uint8))
        clip.write_audio(100, values)
        assert np.array_equal(clip.read_audio(100, 3, bits=16), values)
    stored = reference.audio(path, 100, 3, 32)
    assert np.array_equal(stored, values.astype(np.int32) * 65536)


def test_sound_written_past_the_end_lengthens_the_clip(tmp_path):
    path = str(tmp_path / "grow.oxm")
    oxmlib2.build(path, lines=576, video=False)
    run = sample_values(0, 30)
    with oxmlib2.Clip(path, "r+") as clip:
        assert len(clip) == 0
        clip.write_audio(2 * 1920 + 5, run)  # inside frame 2
        assert len(clip) == 3
        assert np.array_equal(clip.read_audio(2 * 1920 + 5, 30), run)
        assert not clip.read_audio(0, 2 * 1920 + 5).any()


@pytest.mark.parametrize("first,samples,error,message", [
    (0, [[0, 0]], TypeError, "samples must be a NumPy array, not list"),
    (0, np.zeros((4, 2), np.float32), TypeError, "samples must have dtype int32"),
    (0, np.zeros((4, 2), np.dtype(">i4")), TypeError, "samples must have dtype int32"),
    (0, np.zeros((4, 3), np.int32), ValueError, r"samples must have shape \(count, 2\), not \(4, 3\)"),
    (0, np.zeros(8, np.int32), ValueError, r"not \(8,\)"),
    (0, np.zeros((2, 8), np.int32).T, ValueError, r"shape \(count, 2\), not \(8, 2\)|C-contiguous"),
    (0, np.zeros((8, 4), np.int32)[:, ::2], ValueError, "C-contiguous"),
    (-1, np.zeros((4, 2), np.int32), ValueError, "first must not be negative"),
])
def test_wrong_sound_is_refused_and_nothing_is_written(first, samples, error, message, tmp_path):
    path = str(tmp_path / "refuse-sound.oxm")
    oxmlib2.build(path, lines=576)
    with oxmlib2.Clip(path, "r+") as clip:
        with pytest.raises(error, match=message):
            clip.write_audio(first, samples)
        assert len(clip) == 0
    assert os.path.getsize(path) == HEADER_BLOCK


def test_sound_is_not_written_to_a_read_only_clip_a_still_or_a_clip_without_audio(tmp_path):
    run = sample_values(0, 4)
    read_only = str(tmp_path / "ro-sound.oxm")
    oxmlib2.build(read_only, lines=576)
    with oxmlib2.Clip(read_only) as clip:
        with pytest.raises(oxmlib2.Error, match="read-only") as raised:
            clip.write_audio(0, run)
        assert raised.value.errno == errno.EBADF
    silent = str(tmp_path / "silent.oxm")
    oxmlib2.build(silent, lines=576, audio=False)
    with oxmlib2.Clip(silent, "r+") as clip:
        with pytest.raises(ValueError, match="has no audio"):
            clip.write_audio(0, run)
    for path in (read_only, silent):
        assert os.path.getsize(path) == HEADER_BLOCK


def test_build_makes_key_fields_that_write_and_read_back(tmp_path):
    path = str(tmp_path / "key.oxm")
    oxmlib2.build(path, lines=486, key=True)
    key1 = np.arange(243 * 720, dtype=np.uint32).astype(np.uint8).reshape(243, 720)
    with oxmlib2.Clip(path, "r+") as clip:
        assert clip.has_key
        clip.write(0, field1=np.zeros((243, 720, 2), np.uint8), key1=key1, key2=255 - key1)
    with oxmlib2.Clip(path) as clip:
        frame = clip.read(0)
        assert np.array_equal(frame.key1, key1) and np.array_equal(frame.key2, 255 - key1)
    # Replacing an existing file with a key clip: built beside it, then renamed over it.
    oxmlib2.build(path, lines=576, key=True, overwrite=True)
    with oxmlib2.Clip(path) as clip:
        assert (clip.lines, clip.has_key, len(clip)) == (288, True, 0)
    assert sorted(os.listdir(tmp_path)) == ["key.oxm"]
