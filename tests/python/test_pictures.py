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


@pytest.mark.parametrize("lines,top", [(288, "field1"), (243, "field2"), (240, "field1")])
def test_to_rgb_weaves_a_whole_frame_in_its_field_order(lines, top):
    first = uyvy([BARS[0][0]] * 360, lines)
    second = uyvy([BARS[5][0]] * 360, lines)
    frame = oxmlib2.Frame(first, second, np.zeros((lines, 720), np.uint8), None, None)
    rgb = oxmlib2.to_rgb(frame)
    assert rgb.shape == (2 * lines, 720, 3)
    on_top, below = (first, second) if top == "field1" else (second, first)
    assert np.array_equal(rgb[0::2], oxmlib2.to_rgb(on_top))
    assert np.array_equal(rgb[1::2], oxmlib2.to_rgb(below))
    # Fields read raw weave the same.
    raw = frame._replace(field1=first.reshape(lines, -1), field2=second.reshape(lines, -1))
    assert np.array_equal(oxmlib2.to_rgb(raw), rgb)


def test_to_rgb_takes_a_still_frame_and_any_layout_and_refuses_a_key():
    picture = uyvy([ycc for ycc, _ in BARS], 4)
    still = oxmlib2.Frame(picture, None, None, None, None)
    assert np.array_equal(oxmlib2.to_rgb(still), oxmlib2.to_rgb(picture))
    wide = np.zeros((4, picture.shape[1], 4), np.uint8)
    wide[..., :2] = picture
    assert np.array_equal(oxmlib2.to_rgb(wide[..., :2]), oxmlib2.to_rgb(picture))  # strided, not contiguous
    with pytest.raises(ValueError, match="key plane"):
        oxmlib2.to_rgb(np.zeros((243, 720), np.uint8))
    with pytest.raises(ValueError, match="no pictures"):
        oxmlib2.to_rgb(oxmlib2.Frame(None, None, np.zeros((243, 720), np.uint8), None, None))


def test_from_rgb_takes_arrays_of_any_layout():
    rgb = np.random.default_rng(3).integers(0, 256, (6, 16, 3), dtype=np.uint8)
    for view in (rgb[:, ::-1], rgb[::2], np.asfortranarray(rgb), np.dstack([rgb, rgb])[..., 1:4]):
        assert not view.flags.c_contiguous
        assert np.array_equal(oxmlib2.from_rgb(view), oxmlib2.from_rgb(np.ascontiguousarray(view)))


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
