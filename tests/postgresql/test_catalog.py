"""What the extension declares and what its library exports: never SECURITY
DEFINER, PARALLEL SAFE, STRICT exactly where a NULL cannot matter, every
function in every form, and no symbol beyond the SQL-callable ones."""
import os
import platform
import re
import subprocess

from conftest import ROOT, built, rows

FUNCTIONS = ("supersmoother", "highpass", "supersmoother_state", "highpass_state")
X_TYPES = ("real", "double precision", "integer", "bigint", "numeric")


def catalog():
    return rows("""SELECT p.proname, p.prosecdef, p.proparallel, p.proisstrict, p.prokind, p.provolatile,
                          pg_get_function_identity_arguments(p.oid), p.prorettype::regtype
                   FROM pg_proc p JOIN pg_depend d ON d.objid = p.oid AND d.deptype = 'e'
                   JOIN pg_extension e ON e.oid = d.refobjid AND e.extname = 'twopole'""")


def test_every_function_in_every_form(bars):
    aggregates = {(r[0], r[6], r[7]) for r in catalog() if r[4] == "a"}
    expected = {(name, f"x {x}, period {period}{extra}", "bytea" if name.endswith("_state") else "real")
                for name in FUNCTIONS for x in X_TYPES for period in ("double precision", "numeric")
                for extra in ("", ", state bytea")}
    assert aggregates == expected
    scalars = {(r[0], r[6], r[7]) for r in catalog() if r[4] == "f" and not r[0].endswith("_step")}
    assert scalars == {("twopole_output", "internal", "real"), ("twopole_saved", "internal", "bytea"),
                       ("twopole_version", "", "text"),
                       ("twopole_state_info", "state bytea, OUT version integer, OUT routine text, OUT period integer, "
                        "OUT nan text, OUT samples bigint, OUT refused text", "record")}


def test_the_version_is_the_library_s(bars):
    version = re.search(r"project\(twopole\s+VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert rows("SELECT twopole_version()") == [[f"twopole {version} (portable kernel: one state advanced a row)"]]


def test_safe_declarations(bars):
    functions = catalog()
    assert all(r[1] == "f" for r in functions), "no function is SECURITY DEFINER"
    assert all(r[2] == "s" for r in functions), "every function is PARALLEL SAFE"
    # A NULL x must reach the transition function (it gives NULL and leaves
    # the filter be); an empty frame never reaches the final one.
    assert {r[3] for r in functions if r[0].endswith("_step")} == {"f"}
    assert {r[3] for r in functions if r[0] in ("twopole_output", "twopole_saved")} == {"t"}
    assert {r[5] for r in functions} == {"i"}


def test_the_library_exports_only_its_sql_functions():
    library = built("TWOPOLE_PG_EXTENSION")
    exported = subprocess.run(["nm", "-D", "--defined-only", str(library)], capture_output=True, text=True,
                              check=True).stdout.split()[2::3]
    stray = [name for name in exported if not re.fullmatch(r"Pg_magic_func|(pg_finfo_)?twopole_\w+", name)]
    assert exported and not stray


def test_no_fused_multiply_add_in_the_compiled_code():
    # The extension is built with -march=native -ffp-contract=fast among its
    # CFLAGS (tests/postgresql/run); the exactness flags that follow them
    # must leave every multiply and add apart.
    if platform.machine() not in ("x86_64", "AMD64"):
        return
    code = subprocess.run(["objdump", "-d", "--no-show-raw-insn", str(built("TWOPOLE_PG_EXTENSION"))],
                          capture_output=True, text=True, check=True).stdout
    assert "<twopole_supersmoother_real_step>:" in code
    assert not re.findall(r"\bv?f(n)?m(add|sub)\w*", code)
