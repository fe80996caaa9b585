"""The package's modules import one another without a loop: each module's
imports, those inside functions included, read from its source."""
import ast
from pathlib import Path

PACKAGE = Path(__file__).resolve().parents[1] / "twopole"


def imports_of(path):
    """The package's modules that the module at `path` imports."""
    modules = {p.stem for p in PACKAGE.glob("*.py")} - {"__init__"}
    found = set()
    for node in ast.walk(ast.parse(path.read_text(), filename=str(path))):
        if isinstance(node, ast.Import):
            names = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom):
            if node.level == 0 and node.module is not None:
                base = node.module
            elif node.level == 1:
                base = "twopole" + (f".{node.module}" if node.module else "")
            else:
                continue
            # `from . import _arrays` imports a module; `from ._live import Filter` one too.
            names = [f"{base}.{alias.name}" if base == "twopole" and alias.name in modules else base
                     for alias in node.names]
        else:
            continue
        for name in names:
            parts = name.split(".")
            if parts[0] == "twopole":
                found.add(parts[1] if len(parts) > 1 and parts[1] in modules else "__init__")
    return found - {path.stem}


def test_the_modules_import_one_another_without_a_loop():
    graph = {path.stem: imports_of(path) for path in PACKAGE.glob("*.py")}
    assert "_arrays" in graph["_pandas"] and "_live" in graph["_distributed"]   # the reader finds them

    def loop_from(module, path):
        if module in path:
            return path[path.index(module):] + [module]
        for imported in sorted(graph.get(module, ())):
            found = loop_from(imported, path + [module])
            if found:
                return found
        return None

    for module in sorted(graph):
        loop = loop_from(module, [])
        assert loop is None, " -> ".join(loop)


def test_the_array_core_knows_nothing_of_pandas():
    for module in ("_arrays", "_layouts", "_checks", "_native", "_threads", "_library"):
        source = (PACKAGE / f"{module}.py").read_text()
        assert "pandas" not in imports_of(PACKAGE / f"{module}.py") and "import pandas" not in source, module
