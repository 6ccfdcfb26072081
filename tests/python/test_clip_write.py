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
    oxmlib2.build(path, lines=576, video=False, key=True)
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
    ({"lines": 576, "video": False}, 0, 13312),   # the builder's rule: 525-line audio ...
    ({"lines": 576, "video": False, "key": True}, 0, 15872),  # ... unless key asks for the given lines
])
def test_build_makes_the_clip_asked_for(kwargs, field_lines, audio_chunk, tmp_path):
    path = str(tmp_path / "b.oxm")
    oxmlib2.build(path, **kwargs)
    with oxmlib2.Clip(path) as clip:
        assert (clip.lines, clip.has_key, clip.has_audio, len(clip)) == (field_lines, False, True, 0)
        assert clip.cadence == ((1920,) * 5 if audio_chunk == 15872 else (1601, 1601, 1602, 1602, 1602))
    with open(path, "rb") as f:
        head = f.read(HEADER_BLOCK)
    count = struct.unpack_from("<i", head, 12)[0]
    assert struct.unpack_from("<hhI", head, 24 + 24 * (count - 1)) == (2, 2, audio_chunk)


def test_build_refuses_what_cannot_be_a_clip_and_keeps_existing_files(tmp_path):
    path = tmp_path / "exists.oxm"
    path.write_bytes(b"precious")
    with pytest.raises(oxmlib2.Error, match="overwrite=True") as raised:
        oxmlib2.build(path)
    assert raised.value.errno == errno.EEXIST and path.read_bytes() == b"precious"
    oxmlib2.build(path, overwrite=True)
    assert path.stat().st_size == HEADER_BLOCK
    for kwargs, message in [({"lines": 250}, "lines must be 240, 243 or 288"),
                            ({"lines": 0, "video": False}, "positive"),
                            ({"video": False, "audio": False}, "needs video or audio"),
                            ({"video": False, "audio": False, "key": True}, "needs video or audio")]:
        with pytest.raises(ValueError, match=message):
            oxmlib2.build(tmp_path / "never.oxm", **kwargs)
    assert not (tmp_path / "never.oxm").exists()
    with pytest.raises(oxmlib2.Error, match="cannot be built"):
        oxmlib2.build(tmp_path / "no-such-folder" / "x.oxm")
