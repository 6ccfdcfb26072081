"""The package's surface: the type stub names exactly what the compiled
module offers, and every public name carries a docstring."""
import ast
import inspect
import pathlib

import oxmlib2
from oxmlib2 import _oxmlib2

STUB = pathlib.Path(oxmlib2.__file__).with_name("_oxmlib2.pyi")


def stub_names():
    tree = ast.parse(STUB.read_text())
    top, members = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top.add(node.name)
        if isinstance(node, ast.ClassDef):
            members[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)} | {
                t.id for n in node.body if isinstance(n, ast.Assign) for t in n.targets}
    return top, members


def test_the_stub_matches_the_compiled_module():
    top, members = stub_names()
    compiled = {n for n in dir(_oxmlib2) if not n.startswith("__") and n != "_FrameIterator"}
    assert top == compiled
    clip_members = {n for n in dir(oxmlib2.Clip) if not n.startswith("_") or n in (
        "__init__", "__enter__", "__exit__", "__len__", "__iter__", "__getitem__")}
    assert members["Clip"] == clip_members
    assert members["FrameType"] == set(oxmlib2.FrameType.__members__)
    assert members["Shift"] == set(oxmlib2.Shift.__members__)


def test_every_public_name_is_documented():
    undocumented = []
    for name in oxmlib2.__all__:
        thing = getattr(oxmlib2, name)
        if not (inspect.getdoc(thing) or "").strip():
            undocumented.append(name)
    for name, member in vars(oxmlib2.Clip).items():
        if name.startswith("_") and name not in ("__init__", "__len__", "__iter__", "__enter__", "__exit__"):
            continue
        if not (inspect.getdoc(member) or "").strip():
            undocumented.append(f"Clip.{name}")
    assert undocumented == []
