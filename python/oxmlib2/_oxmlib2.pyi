"""Type stub of oxmlib2's compiled module (import oxmlib2, not this)."""
import enum
import os
from fractions import Fraction
from typing import Iterator, Literal, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

from . import Frame

_Path = Union[str, bytes, os.PathLike]
_U8 = npt.NDArray[np.uint8]

class FrameType(enum.IntEnum):
    """Where a picture's lines sit."""
    FRAME = 0
    FIELD1 = 1
    FIELD2 = 2
    FIELD1_243 = 3
    FIELD2_243 = 4

class Shift(enum.IntEnum):
    """The direction of half_line_shift."""
    FIELD1_TO_FIELD2 = 0
    FIELD2_TO_FIELD1 = 1

class Format:
    """What a player needs of a clip or still before its first frame."""
    width: int
    lines: int
    field_order: Literal["top_first", "bottom_first", "progressive"]
    rate: Fraction
    aspect: Fraction
    has_key: bool
    audio_channels: int
    audio_rate: int
    audio_bits: int
    frames: int
    samples: int

class Clip:
    """A clip file or a still image, opened by file name ("r" or "r+")."""
    def __init__(self, path: _Path, mode: Literal["r", "r+"] = "r") -> None: ...
    def read(self, frame: int, raw: bool = False, out: Optional[Frame] = None) -> Frame:
        """Frame `frame` (negative counts from the end), straight from the file; into `out`'s arrays when given."""
    def read_woven(self, frame: int, out: Optional[_U8] = None, *, key: bool = False) -> _U8:
        """Both fields (or with key=True both key fields) woven in field order: (lines, 720, 2) or (lines, 720)."""
    @property
    def format(self) -> Format:
        """The clip's format now, as the library's format call gives it."""
    @property
    def field_order(self) -> Literal["top_first", "bottom_first", "progressive"]:
        """Which field is first in time, in raster terms."""
    @overload
    def __getitem__(self, index: int) -> Frame: ...
    @overload
    def __getitem__(self, index: slice) -> Iterator[Frame]: ...
    @overload
    def read_audio(self, first: int, count: int, bits: Literal[32] = 32) -> npt.NDArray[np.int32]: ...
    @overload
    def read_audio(self, first: int, count: int, bits: Literal[16]) -> npt.NDArray[np.int16]: ...
    def write(
        self,
        frame: int,
        *,
        field1: Optional[_U8] = None,
        field2: Optional[_U8] = None,
        key1: Optional[_U8] = None,
        key2: Optional[_U8] = None,
        audio: Optional[npt.NDArray[np.int32]] = None,
    ) -> None:
        """Writes the given parts of frame `frame` (mode "r+")."""
    def write_audio(self, first: int, samples: Union[npt.NDArray[np.int32], npt.NDArray[np.int16]]) -> None:
        """Writes samples of shape (count, 2) from sample `first` (mode "r+")."""
    def close(self) -> None:
        """Closes the clip; closing twice is harmless."""
    def __enter__(self) -> "Clip": ...
    def __exit__(self, *args: object) -> None: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[Frame]: ...
    @property
    def path(self) -> Union[str, bytes]:
        """The file name as given."""
    @property
    def mode(self) -> str:
        """'r' or 'r+'."""
    @property
    def kind(self) -> Literal["clip", "still"]:
        """What the file is."""
    @property
    def closed(self) -> bool:
        """True once close() has run."""
    @property
    def width(self) -> int:
        """Pixels of a line (720 for clips with pictures)."""
    @property
    def lines(self) -> int:
        """Lines of one field, or of a still."""
    @property
    def fields(self) -> int:
        """Fields per frame: 2, or 1 for a still."""
    @property
    def rate(self) -> Fraction:
        """Frames per second."""
    @property
    def field_rate(self) -> Fraction:
        """Fields per second."""
    @property
    def frames(self) -> int:
        """The number of frames."""
    @property
    def samples(self) -> int:
        """Audio samples in the clip."""
    @property
    def has_video(self) -> bool:
        """The clip has video fields."""
    @property
    def has_key(self) -> bool:
        """The clip has key fields."""
    @property
    def has_audio(self) -> bool:
        """The clip has audio."""
    @property
    def cadence(self) -> Tuple[int, ...]:
        """Samples of frames 0 to 4 (frame n holds cadence[n % 5]); () without audio."""

def probe(path: _Path) -> Optional[Literal["clip", "still"]]:
    """"clip", "still" or None."""

def build(
    path: _Path,
    lines: int = 576,
    video: bool = True,
    key: bool = False,
    audio: bool = True,
    *,
    overwrite: bool = False,
) -> None:
    """Makes a new, empty clip file."""

def from_rgb(rgb: _U8) -> _U8:
    """uint8 (lines, width, 3) RGB as a UYVY field (lines, width, 2), through the library's colour matrix."""

def last_error() -> str:
    """The library's text for this thread's most recent failure."""

def convert_field(
    yuv: Optional[_U8] = None,
    key: Optional[_U8] = None,
    *,
    src_type: FrameType = FrameType.FIELD1,
    dst_type: FrameType = FrameType.FIELD1,
    lines: Optional[int] = None,
    width: Optional[int] = None,
    interpolate: bool = False,
) -> Tuple[Optional[_U8], Optional[_U8]]:
    """Converts a picture between field placements and sizes; returns new (yuv, key)."""

def half_line_shift(
    yuv: Optional[_U8] = None,
    key: Optional[_U8] = None,
    *,
    direction: Shift = Shift.FIELD1_TO_FIELD2,
) -> None:
    """Moves a field by half a line, in place."""

def _bind(error: type, frame: type) -> None: ...
