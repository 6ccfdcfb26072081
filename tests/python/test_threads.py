"""Threads reading clips at once (the module releases the GIL around every
file transfer): every thread gets exactly the bytes on disk, whether threads
share one Clip, open the same file each, or read different files; writes on
one clip run beside reads of others; closing a Clip that other threads read
fails those reads cleanly."""
import random
import threading
import zlib

import numpy as np
import pytest

import oxmlib2
from conftest import audio, key, sample_values, video

FRAMES = 5


@pytest.fixture
def clips(make_clip):
    files = [make_clip([video(243), video(243), key(243), key(243), audio(13312)], frames=FRAMES) for _ in range(3)]
    files.append(make_clip([video(288), video(288), audio()], frames=FRAMES))
    expected = {}
    for c in files:
        for n in range(FRAMES):
            pictures = [zlib.crc32(c.picture(n, i).tobytes()) for i, s in enumerate(c.streams) if s.kind == 1]
            expected[c.path, n] = (pictures, zlib.crc32(c.audio(n).tobytes()))
    return files, expected


def crcs(frame):
    parts = [p for p in (frame.field1, frame.field2, frame.key1, frame.key2) if p is not None]
    return [zlib.crc32(p.tobytes()) for p in parts], zlib.crc32(frame.audio.tobytes())


def run_threads(count, work):
    failures = []

    def guarded(i):
        try:
            work(i)
        except BaseException as e:  # reported below, with the thread's number
            failures.append((i, repr(e)))

    threads = [threading.Thread(target=guarded, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_threads_with_clips_of_their_own_and_shared_clips(clips):
    files, expected = clips
    shared = [oxmlib2.Clip(c.path) for c in files]

    def work(i):
        rng = random.Random(i)
        own = [oxmlib2.Clip(c.path) for c in files]
        for _ in range(40):
            k = rng.randrange(len(files))
            clip = shared[k] if rng.random() < 0.5 else own[k]
            n = rng.randrange(FRAMES)
            assert crcs(clip.read(n)) == expected[files[k].path, n]
            first = rng.randrange(clip.samples - 3000)
            assert np.array_equal(clip.read_audio(first, 3000), sample_values(first, 3000))
        for c in own:
            c.close()

    run_threads(8, work)
    for c in shared:
        c.close()


def test_writes_beside_reads(clips, tmp_path):
    files, expected = clips
    target = str(tmp_path / "written.oxm")
    oxmlib2.build(target, lines=576)
    fields = [np.full((288, 720, 2), n, np.uint8) for n in range(12)]

    def work(i):
        if i == 0:
            with oxmlib2.Clip(target, "r+") as clip:
                for n, f in enumerate(fields):
                    clip.write(n, field1=f, field2=f, audio=sample_values(n * 1920, 1920))
            return
        with oxmlib2.Clip(files[i % len(files)].path) as clip:
            for n in list(range(FRAMES)) * 4:
                assert crcs(clip.read(n)) == expected[clip.path, n]

    run_threads(5, work)
    with oxmlib2.Clip(target) as clip:
        assert len(clip) == 12
        for n, frame in enumerate(clip):
            assert (frame.field1 == n).all() and (frame.field2 == n).all()
        assert np.array_equal(clip.read_audio(0, 12 * 1920), sample_values(0, 12 * 1920))


def test_closing_a_clip_while_threads_read_it(clips):
    files, expected = clips
    clip = oxmlib2.Clip(files[0].path)
    started = threading.Barrier(5)
    reading = threading.Event()
    outcomes = []

    def reader(i):
        started.wait()
        got = 0
        while True:
            try:
                frame = clip.read(got % FRAMES)
            except ValueError as e:
                assert "closed clip" in str(e)
                outcomes.append(got)
                return
            assert crcs(frame) == expected[files[0].path, got % FRAMES]
            got += 1
            reading.set()

    threads = [threading.Thread(target=reader, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    started.wait()
    assert reading.wait(timeout=60)
    clip.close()
    for t in threads:
        t.join(timeout=60)
    assert len(outcomes) == 4 and not any(t.is_alive() for t in threads)


# The Clip the pool's children inherit through fork (set before the pool
# starts; a child reads it as the parent left it).
_INHERITED = None


def _frame_crcs(n):
    return n, crcs(_INHERITED.read(n))


def test_a_fork_pool_reads_an_open_clip_in_its_children(clips):
    import multiprocessing

    global _INHERITED
    files, expected = clips
    path = files[0].path
    with oxmlib2.Clip(path) as clip:
        assert crcs(clip.read(0)) == expected[path, 0]  # the parent's transfers have run before the fork
        _INHERITED = clip
        try:
            with multiprocessing.get_context("fork").Pool(2) as pool:
                # A bound for a hung child only; the reads take milliseconds.
                got = dict(pool.map_async(_frame_crcs, list(range(FRAMES)) * 4).get(timeout=120))
        finally:
            _INHERITED = None
        assert got == {n: expected[path, n] for n in range(FRAMES)}
        assert crcs(clip.read(FRAMES - 1)) == expected[path, FRAMES - 1]  # and the parent reads on
