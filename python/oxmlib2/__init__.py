"""oxmlib2: clip files of uncompressed SD video, their audio, and still
images, as NumPy arrays.

    import oxmlib2
    with oxmlib2.Clip("take1.oxm") as clip:
        frame = clip.read(0)          # frame.field1: uint8 (288, 720, 2), UYVY
        print(clip.rate, clip.cadence, frame.audio.shape)

Clip opens clip files ("r", or "r+" to write frames) and still images (one
read-only frame); build makes new clip files; probe tells what a file is;
convert_field and half_line_shift work on fields held in arrays. Failures of
the library raise Error, an OSError that carries the library's message and
its last-error text.
"""
from __future__ import annotations

import enum
import errno as _errno
import struct
import zlib
from typing import NamedTuple, Optional, Union

import numpy as np

from . import _oxmlib2


class Error(OSError):
    """A failure of the library on a file.

    strerror (and message): what failed, in the library's words.
    last_error: the library's OxmLib_LastError() text for the failed call
        (the call, the file, the reason), "" when the library recorded none.
    code: the library's class of the failure (ErrorCode: NOT_FOUND, ACCESS,
        NOT_A_CLIP, DAMAGED, ..., as OxmLib_LastErrorCode() gives it).
    filename: the file; errno: the system's error number where it is known,
        else None.

    Where the system's code names a standard case the error is also that
    standard exception: FileNotFoundError, PermissionError,
    IsADirectoryError, FileExistsError (an OSError with errno ENOSPC for a
    full disk).
    """

    def __init__(self, message: str, last_error: str = "", filename=None, errno: Optional[int] = None,
                 code: int = 0):
        if filename is None:
            super().__init__(errno, message)
        else:
            super().__init__(errno, message, filename)
        self.message = message
        self.last_error = last_error
        self.code = ErrorCode(code) if code in ErrorCode._value2member_map_ else code

    @classmethod
    def of(cls, message: str, last_error: str = "", filename=None, errno: Optional[int] = None, code: int = 0):
        """The error of a failure: the class that is also the standard
        exception its errno (or, without one, its code) names."""
        kind = _STANDARD_BY_ERRNO.get(errno) if errno else _STANDARD_BY_CODE.get(code)
        return (kind or cls)(message, last_error, filename, errno, code)

    def __str__(self) -> str:
        text = self.strerror if self.strerror is not None else super().__str__()
        if self.filename is not None:
            text = f"{self.filename}: {text}"
        if self.last_error:
            text += f" ({self.last_error})"
        return text

    def __reduce__(self):
        return (type(self), (self.message, self.last_error, self.filename, self.errno, int(self.code)))


class ErrorCode(enum.IntEnum):
    """The library's classes of failure (OXMLIB_ERROR)."""

    NONE = 0
    NOT_FOUND = 1
    ACCESS = 2
    NOT_A_CLIP = 3
    DAMAGED = 4
    UNSUPPORTED = 5
    ARGUMENT = 6
    END = 7
    NO_SPACE = 8
    NO_MEMORY = 9
    IO = 10


class _NotFound(Error, FileNotFoundError):
    """oxmlib2.Error that is also FileNotFoundError."""


class _PermissionDenied(Error, PermissionError):
    """oxmlib2.Error that is also PermissionError."""


class _IsADirectory(Error, IsADirectoryError):
    """oxmlib2.Error that is also IsADirectoryError."""


class _Exists(Error, FileExistsError):
    """oxmlib2.Error that is also FileExistsError."""


_STANDARD_BY_ERRNO = {
    _errno.ENOENT: _NotFound,
    _errno.EACCES: _PermissionDenied,
    _errno.EPERM: _PermissionDenied,
    _errno.EISDIR: _IsADirectory,
    _errno.EEXIST: _Exists,
}
_STANDARD_BY_CODE = {ErrorCode.NOT_FOUND: _NotFound, ErrorCode.ACCESS: _PermissionDenied}


class Frame(NamedTuple):
    """One frame as Clip.read returns it; parts the clip lacks are None.

    field1, field2: uint8 (lines, 720, 2) in UYVY order, or (lines, 1440)
        read with raw=True. A still's picture is field1 at its own size.
    key1, key2: uint8 (lines, 720), one key byte a pixel.
    audio: int32 (samples, 2), the frame's samples of both channels.
    """

    field1: Optional[np.ndarray]
    field2: Optional[np.ndarray]
    key1: Optional[np.ndarray]
    key2: Optional[np.ndarray]
    audio: Optional[np.ndarray]

    def __repr__(self) -> str:
        parts = ", ".join(
            f"{name}={'None' if a is None else f'<{a.dtype} {a.shape}>'}" for name, a in zip(self._fields, self)
        )
        return f"Frame({parts})"


_oxmlib2._bind(Error, Frame)

from ._oxmlib2 import (  # noqa: E402  (after _bind: the module raises Error and returns Frame)
    Clip,
    Format,
    FrameType,
    Shift,
    build,
    convert_field,
    from_rgb,
    half_line_shift,
    last_error,
    probe,
)


_CLIP_WIDTH = 720
_FIELD2_ON_TOP_LINES = 243  # 486-line frames: field 1, first in time, holds the second line


def _woven(frame: Frame) -> np.ndarray:
    """A frame's two video fields as one picture, each field's lines in
    the rows its field order gives them; a still's one picture as it is."""
    if frame.field1 is None:
        raise ValueError("the frame has no pictures (a key plane is no picture: it has no colour)")
    if frame.field2 is None:
        return frame.field1
    first, second = (np.asarray(f) for f in (frame.field1, frame.field2))
    if first.shape != second.shape:
        raise ValueError(f"the frame's fields differ in shape: {first.shape} and {second.shape}")
    lines = first.shape[0]
    picture = np.empty((2 * lines,) + first.shape[1:], dtype=first.dtype)
    top, bottom = (second, first) if lines == _FIELD2_ON_TOP_LINES else (first, second)
    picture[0::2], picture[1::2] = top, bottom
    return picture


def to_rgb(picture: Union[np.ndarray, Frame]) -> np.ndarray:
    """A UYVY picture (uint8 (lines, width, 2) or (lines, 2 * width)) as
    8-bit RGB, uint8 (lines, width, 3): studio-range BT.601, each pixel
    pair's chroma shared by both pixels.

    A whole Frame gives its two fields woven into one picture (field 1 on
    top for 240 and 288 lines a field, field 2 for 243), a still's Frame its
    picture. A key plane (uint8 (lines, 720)) has no colour and is refused.
    Any layout of array is taken, contiguous or not."""
    if isinstance(picture, Frame):
        picture = _woven(picture)
    field = np.asarray(picture)
    if field.dtype != np.uint8:
        raise TypeError(f"picture must have dtype uint8, not {field.dtype}")
    if field.ndim == 2 and field.shape[1] == _CLIP_WIDTH:
        raise ValueError(
            f"an array of shape {field.shape} is a key plane (one byte a pixel, no colour); to_rgb takes a UYVY "
            "picture, (lines, width, 2) or (lines, 2 * width), or a whole Frame"
        )
    if field.ndim == 2 and field.shape[1] % 4 == 0:
        field = field.reshape(field.shape[0], field.shape[1] // 2, 2)
    if field.ndim != 3 or field.shape[2] != 2 or field.shape[1] % 2 != 0:
        raise ValueError(f"picture must have shape (lines, width, 2) with an even width, not {field.shape}")
    pairs = field.reshape(field.shape[0], field.shape[1] // 2, 4).astype(np.float32)
    cb, cr = pairs[..., 0] - 128.0, pairs[..., 2] - 128.0
    y = (field[..., 1].astype(np.float32) - 16.0) * (255.0 / 219.0)
    cb = np.repeat(cb, 2, axis=1) * (255.0 / 224.0)
    cr = np.repeat(cr, 2, axis=1) * (255.0 / 224.0)
    rgb = np.stack([y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb], axis=-1)
    return np.clip(np.rint(rgb), 0, 255).astype(np.uint8)


def save_png(path, picture: np.ndarray) -> None:
    """Writes an 8-bit picture as a PNG file with NumPy and zlib only:
    uint8 (lines, width) grey, (lines, width, 3) RGB or (lines, width, 4)
    RGBA."""
    picture = np.ascontiguousarray(picture)
    if picture.dtype != np.uint8:
        raise TypeError(f"picture must have dtype uint8, not {picture.dtype}")
    channels = 1 if picture.ndim == 2 else (picture.shape[2] if picture.ndim == 3 else 0)
    if channels not in (1, 3, 4) or picture.shape[0] == 0 or picture.shape[1] == 0:
        raise ValueError(f"picture must have shape (lines, width[, 3 or 4]), not {picture.shape}")
    lines, width = picture.shape[:2]
    rows = np.hstack([np.zeros((lines, 1), np.uint8), picture.reshape(lines, -1)])  # filter 0 a line

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    colour_type = {1: 0, 3: 2, 4: 6}[channels]  # grey, RGB, RGBA
    header = struct.pack(">IIBBBBB", width, lines, 8, colour_type, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows.tobytes(), 6))
                + chunk(b"IEND", b""))


__all__ = [
    "Clip",
    "Error",
    "ErrorCode",
    "Format",
    "Frame",
    "FrameType",
    "Shift",
    "build",
    "convert_field",
    "from_rgb",
    "half_line_shift",
    "last_error",
    "probe",
    "save_png",
    "to_rgb",
]
