"""Fixtures of the Python module's tests: clip files laid out byte by byte
here, independently of the library, and the C++ reference reader
(reference_dump.cpp) that shows what a C++ caller of the library gets."""
import functools
import os
import struct
import subprocess
from dataclasses import dataclass, field
from typing import List, Optional

import numpy as np
import pytest

VIDEO_CHUNK = {240: 345600, 243: 350208, 288: 414720}
KEY_CHUNK = {240: 173056, 243: 175104, 288: 207360}
AUDIO_525, AUDIO_625 = 13312, 15872
CADENCE_525 = [1601, 1601, 1602, 1602, 1602]
CADENCE_625 = [1920] * 5


@dataclass
class Stream:
    kind: int
    format: int
    chunk: int
    lines: int = 0
    bytes_per_line: int = 0
    has_chunk: bool = True  # False: a stream the reader passes over, with no chunk


def video(lines, chunk=None):
    return Stream(1, 8, chunk or VIDEO_CHUNK[lines], lines, 1440)


def key(lines, chunk=None):
    return Stream(1, 11, chunk or KEY_CHUNK[lines], lines, 720)


def audio(chunk=AUDIO_625):
    return Stream(2, 2, chunk)


@functools.lru_cache(maxsize=64)
def picture_bytes(frame: int, stream: int, size: int) -> np.ndarray:
    """Deterministic chunk contents: a slip of one byte shows. Shared between
    callers, so read-only."""
    i = np.arange(size, dtype=np.uint32)
    bytes_ = ((i * np.uint32(131) + (i >> np.uint32(9)) * np.uint32(7) + np.uint32(frame * 29 + stream * 101))
              & np.uint32(0xFF)).astype(np.uint8)
    bytes_.flags.writeable = False
    return bytes_


def sample_values(first: int, count: int) -> np.ndarray:
    """Samples first..first+count-1 of both channels, int32 (count, 2):
    sample n holds values derived from n, so any sample slip shows."""
    n = np.arange(first, first + count, dtype=np.int64)
    left = (n * 65537 + 12345) % (1 << 32) - (1 << 31)
    right = -(n * 40503 + 777) % (1 << 32) - (1 << 31)
    return np.stack([left, right], axis=1).astype(np.int32)


@dataclass
class ClipFile:
    path: str
    streams: List[Stream]
    frames: int
    cadence: List[int]
    data_start: int = 512

    @property
    def record(self) -> int:
        return sum(s.chunk for s in self.streams if s.has_chunk)

    def chunk_offset(self, index: int) -> int:
        return sum(s.chunk for s in self.streams[:index] if s.has_chunk)

    def first_sample(self, frame: int) -> int:
        return sum(self.cadence[i % 5] for i in range(frame))

    def picture(self, frame: int, index: int) -> np.ndarray:
        s = self.streams[index]
        return picture_bytes(frame, index, s.chunk)[: s.lines * s.bytes_per_line]

    def audio(self, frame: int) -> np.ndarray:
        return sample_values(self.first_sample(frame), self.cadence[frame % 5])


def write_clip(path, streams, frames, cadence=None, data_start=512, extra_tail=0) -> ClipFile:
    """Header, descriptor table, zero padding to data_start, then `frames`
    whole records (and extra_tail bytes of a record cut short)."""
    rate_625 = any(s.lines == 288 for s in streams if s.kind == 1) or any(
        s.kind == 2 and s.chunk == AUDIO_625 for s in streams)
    clip = ClipFile(str(path), streams, frames, cadence or (CADENCE_625 if rate_625 else CADENCE_525), data_start)
    head = b"FMTR" + struct.pack("<IIiII", 1, data_start, len(streams), clip.record, 0)
    for s in streams:
        head += struct.pack("<hhIIIII", s.kind, s.format, s.chunk, 30 if s.kind == 2 else 0, 0, s.bytes_per_line,
                            s.lines)
    with open(path, "wb") as f:
        f.write(head.ljust(data_start, b"\0"))
        for n in range(frames):
            for i, s in enumerate(streams):
                if not s.has_chunk:
                    continue
                if s.kind == 2:
                    samples = clip.audio(n)
                    body = b"AS48" + struct.pack("<iII", samples.nbytes, 0, 0) + samples.tobytes()
                    f.write(body.ljust(s.chunk, b"\0"))
                else:
                    f.write(picture_bytes(n, i, s.chunk).tobytes())
        f.write(b"\xee" * extra_tail)
    return clip


@pytest.fixture
def make_clip(tmp_path):
    counter = [0]

    def make(streams, frames=3, **kwargs) -> ClipFile:
        counter[0] += 1
        return write_clip(tmp_path / f"clip{counter[0]}.oxm", streams, frames, **kwargs)

    return make


class Reference:
    """The C++ interface's bytes, through reference_dump."""

    def __init__(self, program: str, folder):
        self.program = program
        self.folder = folder

    def run(self, *args):
        subprocess.run([self.program, *map(str, args)], check=True)

    def frame(self, path, n) -> dict:
        out = os.path.join(self.folder, f"frame{n}")
        self.run("frame", path, n, out)
        parts = {}
        for name in ("field1", "field2", "key1", "key2", "audio"):
            if os.path.exists(f"{out}.{name}"):
                parts[name] = np.fromfile(f"{out}.{name}", np.int32 if name == "audio" else np.uint8)
                os.remove(f"{out}.{name}")
        return parts

    def audio(self, path, first, count, bits) -> np.ndarray:
        out = os.path.join(self.folder, "audio")
        self.run("audio", path, first, count, bits, out)
        return np.fromfile(out, np.int32 if bits == 32 else np.int16).reshape(-1, 2)

    def still(self, path) -> dict:
        out = os.path.join(self.folder, "still")
        self.run("still", path, out)
        return {name: np.fromfile(f"{out}.{name}", np.uint8)
                for name in ("field1", "key1") if os.path.exists(f"{out}.{name}")}


@pytest.fixture
def reference(tmp_path):
    program = os.environ.get("OXM_PY_REFERENCE")
    if not program:
        pytest.fail("OXM_PY_REFERENCE names the C++ reference reader; run the tests through ctest")
    folder = tmp_path / "reference"
    folder.mkdir()
    return Reference(program, str(folder))
