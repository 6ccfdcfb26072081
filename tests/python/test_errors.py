"""Failures: oxmlib2.Error is an OSError with the library's message, the
file, the errno where it is known and the library's last-error text; wrong
arguments are TypeError or ValueError; nothing is created or changed by a
failed open."""
import errno
import os
import pathlib
import pickle

import numpy as np
import pytest

import oxmlib2
from conftest import audio, video


def test_a_missing_file_is_not_created(tmp_path):
    missing = tmp_path / "missing.oxm"
    for mode in ("r", "r+"):
        with pytest.raises(oxmlib2.Error) as raised:
            oxmlib2.Clip(missing, mode)
        e = raised.value
        assert isinstance(e, OSError) and e.errno == errno.ENOENT and e.filename == str(missing)
        assert str(e) == f"{missing}: No such file or directory ({e.last_error})" and "missing.oxm" in e.last_error
    assert not missing.exists()  # the library's own open would have made an empty file
    assert oxmlib2.probe(missing) is None


@pytest.mark.parametrize("content,message", [
    (b"FMTR" + bytes(6), "Could not open the file."),                 # a header cut short
    (b"FMTR" + (2).to_bytes(4, "little") + bytes(40), "Could not open the file."),  # version 2
    (b"not a clip at all", "neither a clip file nor a still image the library reads"),
    (b"", "neither a clip file nor a still image the library reads"),
])
def test_files_that_are_not_clips(content, message, tmp_path):
    path = tmp_path / "bad.oxm"
    path.write_bytes(content)
    with pytest.raises(oxmlib2.Error) as raised:
        oxmlib2.Clip(path)
    assert raised.value.filename == str(path) and raised.value.message == message
    assert isinstance(raised.value.last_error, str)
    assert path.read_bytes() == content


def test_a_folder_is_not_a_clip(tmp_path):
    with pytest.raises(oxmlib2.Error) as raised:
        oxmlib2.Clip(tmp_path)
    assert raised.value.errno == errno.EISDIR
    assert oxmlib2.probe(tmp_path) is None


@pytest.mark.parametrize("path,error,message", [
    (3, TypeError, "str, bytes or os.PathLike, not int"),
    (None, TypeError, "not NoneType"),
    ("", ValueError, "empty"),
    ("a\0b.oxm", ValueError, "NUL"),
])
def test_bad_file_names(path, error, message):
    with pytest.raises(error, match=message):
        oxmlib2.Clip(path)
    with pytest.raises(error, match=message):
        oxmlib2.probe(path)


def test_names_of_every_kind_open_the_same_clip(make_clip):
    clip_file = make_clip([video(288), video(288), audio()], frames=1)
    for name in (clip_file.path, pathlib.Path(clip_file.path), os.fsencode(clip_file.path)):
        with oxmlib2.Clip(name) as clip:
            assert clip.path == os.fspath(name) and len(clip) == 1


def test_modes(make_clip):
    clip_file = make_clip([video(288), video(288)], frames=1)
    for mode in ("w", "rb", "a", ""):
        with pytest.raises(ValueError, match="mode must be 'r' or 'r\\+'"):
            oxmlib2.Clip(clip_file.path, mode)


def test_a_closed_clip(make_clip):
    clip_file = make_clip([video(288), video(288), audio()], frames=2)
    with oxmlib2.Clip(clip_file.path, "r+") as clip:
        pass
    assert clip.closed and "closed" in repr(clip)
    clip.close()  # twice is harmless
    for call in (lambda: clip.read(0), lambda: len(clip), lambda: clip.read_audio(0, 1), lambda: clip.frames,
                 lambda: clip.write(0, field1=np.zeros((288, 720, 2), np.uint8)), lambda: list(clip)):
        with pytest.raises(ValueError, match="closed clip"):
            call()
    assert (clip.lines, clip.kind, clip.mode) == (288, "clip", "r+")  # what was learnt at open stays


def test_reading_a_frame_the_file_lacks_is_an_error_not_garbage(make_clip):
    # The frame count comes from the file at open; a file cut short afterwards
    # makes the read come up short, which must raise.
    clip_file = make_clip([video(288), video(288), audio()], frames=3)
    with oxmlib2.Clip(clip_file.path) as clip:
        assert len(clip) == 3
        with open(clip_file.path, "r+b") as f:
            f.truncate(512 + clip_file.record + 1000)
        with pytest.raises(oxmlib2.Error, match="frame 1: field1, field2, audio not read in full") as raised:
            clip.read(1)
        assert raised.value.filename == clip_file.path
        with pytest.raises(oxmlib2.Error, match="not read in full"):
            clip.read_audio(1920 + 10, 5)
        assert clip.read(0).field1.shape == (288, 720, 2)


def test_error_texts_belong_to_their_own_call(tmp_path):
    # OxmLib_LastError() keeps a failure's text until the next failure: a later
    # failure that records nothing must not carry an earlier file's text.
    first, second = tmp_path / "first.oxm", tmp_path / "second.oxm"
    first.write_bytes(b"FMTR" + bytes(6))
    second.write_bytes(b"FMTR" + (7).to_bytes(4, "little") + bytes(40))
    with pytest.raises(oxmlib2.Error) as one:
        oxmlib2.Clip(first)
    with pytest.raises(oxmlib2.Error) as two:
        oxmlib2.Clip(second)
    assert "first.oxm" not in two.value.last_error
    assert one.value.last_error == "" or "first.oxm" in one.value.last_error
    if one.value.last_error:
        assert one.value.last_error in str(one.value)
    assert isinstance(oxmlib2.last_error(), str)


def test_the_error_class():
    e = oxmlib2.Error("Could not open the file.", "OxmFile: a.oxm: bad magic", "a.oxm", errno.EIO)
    assert isinstance(e, OSError)
    assert (e.message, e.strerror, e.last_error, e.filename, e.errno) == (
        "Could not open the file.", "Could not open the file.", "OxmFile: a.oxm: bad magic", "a.oxm", errno.EIO)
    assert str(e) == "a.oxm: Could not open the file. (OxmFile: a.oxm: bad magic)"
    back = pickle.loads(pickle.dumps(e))
    assert type(back) is oxmlib2.Error and str(back) == str(e) and back.errno == errno.EIO
    assert str(oxmlib2.Error("plain")) == "plain"


def test_failures_are_the_standard_exceptions_with_the_librarys_code(tmp_path):
    missing = tmp_path / "missing.oxm"
    with pytest.raises(FileNotFoundError) as raised:
        oxmlib2.Clip(missing)
    e = raised.value
    assert isinstance(e, oxmlib2.Error) and e.errno == errno.ENOENT and e.filename == str(missing)
    assert e.code == oxmlib2.ErrorCode.NOT_FOUND and "missing.oxm" in e.last_error
    assert not missing.exists()
    with pytest.raises(IsADirectoryError) as raised:
        oxmlib2.Clip(tmp_path)
    assert isinstance(raised.value, oxmlib2.Error) and raised.value.code == oxmlib2.ErrorCode.NOT_A_CLIP
    # A damaged header: the library's own failure, with its text and code.
    damaged = tmp_path / "damaged.oxm"
    damaged.write_bytes(b"FMTR" + bytes(6))
    with pytest.raises(oxmlib2.Error) as raised:
        oxmlib2.Clip(damaged)
    e = raised.value
    assert not isinstance(e, FileNotFoundError)
    assert "damaged.oxm" in e.last_error and e.code not in (oxmlib2.ErrorCode.NONE, oxmlib2.ErrorCode.NOT_FOUND)
    assert e.filename == str(damaged)
    # Built from a code alone, and back through pickle.
    e = oxmlib2.Error.of("no room", "", "a.oxm", errno.ENOSPC, oxmlib2.ErrorCode.NO_SPACE)
    assert type(e) is oxmlib2.Error and e.errno == errno.ENOSPC and e.code == oxmlib2.ErrorCode.NO_SPACE
    denied = oxmlib2.Error.of("denied", "", "a.oxm", errno.EACCES, oxmlib2.ErrorCode.ACCESS)
    assert isinstance(denied, PermissionError)
    back = pickle.loads(pickle.dumps(denied))
    assert isinstance(back, PermissionError) and back.code == oxmlib2.ErrorCode.ACCESS


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_a_file_that_may_not_be_read_is_a_permission_error(make_clip):
    clip_file = make_clip([video(288), video(288)], frames=1)
    os.chmod(clip_file.path, 0)
    with pytest.raises(PermissionError) as raised:
        oxmlib2.Clip(clip_file.path)
    assert raised.value.code == oxmlib2.ErrorCode.ACCESS


def test_iterators_that_outlive_their_clip_say_so(make_clip):
    clip_file = make_clip([video(288), video(288), audio()], frames=3)
    with oxmlib2.Clip(clip_file.path) as clip:
        frames = iter(clip)
        part = clip[0:3]
        assert next(frames).field1.shape == (288, 720, 2)
    for it in (frames, part):
        with pytest.raises(ValueError, match="closed clip"):
            next(it)
    with pytest.raises(ValueError, match="closed clip"):
        clip[0]


def test_sample_numbers_near_the_top_of_64_bits_make_no_overflow(make_clip):
    clip_file = make_clip([video(288), video(288), audio()], frames=1)
    with oxmlib2.Clip(clip_file.path) as clip:
        with pytest.raises(IndexError, match="samples 9223372036854775807 to 9223372036854775808 "):
            clip.read_audio(2**63 - 1, 1)
        with pytest.raises(IndexError):
            clip.read_audio(2**63 - 1, 2**32 - 1)
        with pytest.raises((OverflowError, TypeError)):
            clip.read_audio(2**63, 1)
