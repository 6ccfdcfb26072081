"""to_rgb and save_png, the helpers of the README's example, and the example
itself, run as the README shows it."""
import os
import pathlib
import re
import shutil
import subprocess

import numpy as np
import pytest

import oxmlib2

# 75% colour bars in studio-range BT.601: (Y, Cb, Cr) -> (R, G, B).
BARS = [
    ((180, 128, 128), (191, 191, 191)),
    ((162, 44, 142), (191, 191, 0)),
    ((131, 156, 44), (0, 191, 191)),
    ((112, 72, 58), (0, 191, 0)),
    ((84, 184, 198), (191, 0, 191)),
    ((65, 100, 212), (191, 0, 0)),
    ((35, 212, 114), (0, 0, 191)),
    ((16, 128, 128), (0, 0, 0)),
    ((235, 128, 128), (255, 255, 255)),
]


def uyvy(colours, lines=2):
    """Two pixels of each (Y, Cb, Cr) colour, as a UYVY picture."""
    pairs = [(cb, y, cr, y) for (y, cb, cr) in colours]
    return np.tile(np.array(pairs, np.uint8).reshape(1, -1, 2), (lines, 1, 1))


def test_to_rgb_gives_the_bars_colours():
    rgb = oxmlib2.to_rgb(uyvy([ycc for ycc, _ in BARS]))
    assert rgb.shape == (2, 2 * len(BARS), 3) and rgb.dtype == np.uint8
    expected = np.repeat(np.array([c for _, c in BARS], np.int16), 2, axis=0)
    assert np.abs(rgb[0].astype(np.int16) - expected).max() <= 1
    raw = oxmlib2.to_rgb(uyvy([ycc for ycc, _ in BARS]).reshape(2, -1))
    assert np.array_equal(raw, rgb)
    with pytest.raises(ValueError):
        oxmlib2.to_rgb(np.zeros((2, 3, 2), np.uint8))
    with pytest.raises(TypeError):
        oxmlib2.to_rgb(np.zeros((2, 4, 2), np.int16))


@pytest.mark.parametrize("shape,tool_args", [((5, 7), []), ((5, 7, 3), []), ((4, 6, 4), ["-alpha"])])
def test_save_png_decodes_with_an_independent_tool(shape, tool_args, tmp_path):
    picture = np.random.default_rng(1).integers(0, 256, shape, dtype=np.uint8)
    path = tmp_path / "p.png"
    oxmlib2.save_png(path, picture)
    if not shutil.which("pngtopnm"):
        pytest.fail("pngtopnm (netpbm, scripts/install-deps.sh) is needed to check the PNG")
    decoded = subprocess.run(["pngtopnm", *tool_args, str(path)], check=True, capture_output=True).stdout
    fields = decoded.split(maxsplit=4)  # magic, width, height, maxval, pixels
    assert (int(fields[1]), int(fields[2]), int(fields[3])) == (shape[1], shape[0], 255)
    pixels = np.frombuffer(fields[4], np.uint8)
    expected = picture[..., 3] if tool_args else picture
    assert np.array_equal(pixels, expected.reshape(-1))


def test_the_readme_example_runs_as_shown(tmp_path):
    readme = pathlib.Path(__file__).resolve().parents[2] / "README.md"
    section = readme.read_text().split("## Python", 1)[1]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    assert len(example.strip().splitlines()) == 5
    oxmlib2.build(tmp_path / "oxm-demo.oxm", lines=486)
    with oxmlib2.Clip(tmp_path / "oxm-demo.oxm", "r+") as clip:
        bars = np.tile(uyvy([ycc for ycc, _ in BARS[:8]], 243), (1, 45, 1))
        clip.write(0, field1=bars, field2=bars, audio=np.zeros((1601, 2), np.int32))
    cwd = os.getcwd()
    os.chdir(tmp_path)
    try:
        exec(compile(example, "README.md", "exec"), {})
    finally:
        os.chdir(cwd)
    decoded = subprocess.run(["pngtopnm", str(tmp_path / "field1.png")], check=True, capture_output=True).stdout
    assert decoded.split(maxsplit=4)[:4] == [b"P6", b"720", b"243", b"255"]
    pixels = np.frombuffer(decoded.split(maxsplit=4)[4], np.uint8).reshape(243, 720, 3)
    for x, colour in ((0, (191, 191, 191)), (3, (191, 191, 0)), (14, (0, 0, 0))):
        assert np.abs(pixels[100, x].astype(int) - colour).max() <= 1
