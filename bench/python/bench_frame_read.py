"""Reading a frame through oxmlib2 against the C++ ReadData call, side by
side in one run, and frame reads from 1 and 4 threads (the GIL is released
around every transfer, so threads reading different clips overlap).

    bench_frame_read.py CPP_PROGRAM [FOLDER]

The clips are written into FOLDER (default: the working folder), which
should be on a disk: the library reads them unbuffered where it can.
"""
import os
import statistics
import subprocess
import sys
import threading
import time

import numpy as np

import oxmlib2

FRAMES = 16
READS = 100
ROUNDS = 31

SHAPES = {
    "625: 2 x 288-line fields + audio": dict(lines=576, key=False),
    "525: 2 x 243-line fields + audio": dict(lines=486, key=False),
}


def make_clip(path, lines, key):
    oxmlib2.build(path, lines=lines, overwrite=True)
    rng = np.random.default_rng(0)
    with oxmlib2.Clip(path, "r+") as clip:
        for n in range(FRAMES):
            field = rng.integers(0, 256, (clip.lines, 720, 2), dtype=np.uint8)
            clip.write(n, field1=field, field2=field,
                       audio=np.zeros((clip.cadence[n % 5], 2), np.int32))


def python_ns(clip):
    start = time.perf_counter_ns()
    for i in range(READS):
        clip.read(i % FRAMES)
    return (time.perf_counter_ns() - start) / READS


def cpp_ns(program, path):
    out = subprocess.run([program, path, str(READS), "1"], check=True, capture_output=True, text=True)
    return float(out.stdout)


def threaded_frames_per_second(paths, threads):
    clips = [oxmlib2.Clip(p) for p in paths]
    reads = READS * 2

    def work(i):
        clip = clips[i % len(clips)]
        for n in range(reads):
            clip.read(n % FRAMES)

    pool = [threading.Thread(target=work, args=(i,)) for i in range(threads)]
    start = time.perf_counter()
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    took = time.perf_counter() - start
    for c in clips:
        c.close()
    return threads * reads / took


def main():
    program = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 and not sys.argv[2].startswith("-") else os.getcwd()
    os.makedirs(folder, exist_ok=True)
    print(f"frame reads: median of {ROUNDS} rounds of {READS} reads over {FRAMES} frames, "
          f"C++ and Python interleaved")
    print(f"{'clip':44} {'C++ ReadData':>14} {'Python read':>14} {'ratio':>7}")
    # On a disk the library reads unbuffered, so the disk sets the pace; in
    # memory (tmpfs refuses unbuffered handles) the reads come from the page
    # cache and the module's own cost shows most.
    places = [(folder, "disk")]
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        places.append(("/dev/shm", "memory"))
    for (name, shape), (where, medium) in [(n, p) for p in places for n in SHAPES.items()]:
        name = f"{name}, {medium}"
        path = os.path.join(where, f"bench-python-{os.getpid()}-{shape['lines']}.oxm")
        make_clip(path, **shape)
        cpp, py = [], []
        with oxmlib2.Clip(path) as clip:
            for _ in range(ROUNDS):  # one round of each in turn, so both see the same machine
                cpp.append(cpp_ns(program, path))
                py.append(python_ns(clip))
        c, p = statistics.median(cpp), statistics.median(py)
        print(f"{name:44} {c / 1000:11.1f} us {p / 1000:11.1f} us {p / c:7.3f}")
        os.remove(path)

    paths = []
    for i in range(4):
        paths.append(os.path.join(folder, f"bench-python-thread{i}.oxm"))
        make_clip(paths[-1], lines=576, key=False)
    one = threaded_frames_per_second(paths, 1)
    four = threaded_frames_per_second(paths, 4)
    print(f"Python threads, 4 clips of 625 lines: 1 thread {one:8.0f} frames/s, "
          f"4 threads {four:8.0f} frames/s ({four / one:.2f}x)")
    for p in paths:
        os.remove(p)


if __name__ == "__main__":
    main()
