"""Loading: DuckDB refuses the unsigned extension unless
allow_unsigned_extensions is set, reads the footer before anything else and
refuses a file for another platform or a newer C API, finds the entry
point by the file's name, and registers the page's functions."""
import re
import shutil
import subprocess

import pytest

from conftest import ROOT, built, run


def footer(platform="linux_amd64", api="v1.2.0", abi="C_STRUCT", magic="4"):
    field = lambda text: text.encode().ljust(32, b"\0")
    return b"".join(field(f) for f in ["", "", "", abi, "v1.0.0", api, platform, magic]) + bytes(256)


def test_the_footer_is_what_the_build_appends():
    data = built("TWOPOLE_DUCKDB").read_bytes()
    assert data[-512:] == footer()


def test_unsigned_needs_allow_unsigned_extensions():
    [refused, alive] = run(f"LOAD '{built('TWOPOLE_DUCKDB')}'; SELECT 'alive';", unsigned=False, extension=False)
    assert refused.error == (f'IO Error: Extension "{built("TWOPOLE_DUCKDB")}" could not be loaded because its '
                             "signature is either missing or invalid and unsigned extensions are disabled by "
                             "configuration (allow_unsigned_extensions)")
    assert alive.value() == "alive"
    [loaded] = run("SELECT supersmoother([1.0]::DOUBLE[], 20);")
    assert loaded.value() == [0x3F800000]


@pytest.mark.parametrize("name, tail, message", [
    ("twopole", footer(platform="linux_arm64"),
     "The file was built for the platform 'linux_arm64', but we can only load extensions built for platform "
     "'linux_amd64'."),
    ("twopole", footer(api="v1.9.0"),
     "The file was built for DuckDB C API version 'v1.9.0', but we can only load extensions built for DuckDB C API "
     "'v1.2.0' and lower."),
    ("twopole", footer(api="v2.0.0"),
     "The file was built for DuckDB C API version 'v2.0.0', but we can only load extensions built for DuckDB C API "
     "'v1.x.y'."),
    ("twopole", b"", "The file is not a DuckDB extension. The metadata at the end of the file is invalid"),
])
def test_a_footer_duckdb_refuses(tmp_path, name, tail, message):
    """Wrong platform, newer C API, or no footer at all: refused with
    allow_unsigned_extensions set too, and the connection goes on."""
    data = built("TWOPOLE_DUCKDB").read_bytes()[:-512]
    path = tmp_path / f"{name}.duckdb_extension"
    path.write_bytes(data + tail)
    [refused, alive] = run(f"LOAD '{path}'; SELECT 'alive';", extension=False)
    assert refused.error == f"Invalid Input Error: Failed to load '{path}', {message}"
    assert alive.value() == "alive"


def test_the_entry_point_is_named_after_the_file(tmp_path):
    renamed = tmp_path / "indicators.duckdb_extension"
    shutil.copy(built("TWOPOLE_DUCKDB"), renamed)
    [refused] = run(f"LOAD '{renamed}';", extension=False)
    assert refused.error.startswith(f'IO Error: File "{renamed}" did not contain function "indicators_init_c_api"')
    symbols = subprocess.run(["nm", "-D", "--defined-only", built("TWOPOLE_DUCKDB")], capture_output=True,
                             text=True, check=True).stdout.splitlines()
    assert [line.split()[-1] for line in symbols] == ["twopole_init_c_api"]


def test_a_state_kept_in_a_database_file_continues_after_reopening(tmp_path, reference):
    database = tmp_path / "prices.duckdb"
    [saved] = run("CREATE TABLE states AS SELECT supersmoother_state([1.0, 2.0]::DOUBLE[], 20) AS state;",
                  database=database)
    assert saved.error is None
    [result] = run("SELECT supersmoother([3.0]::DOUBLE[], 20, state) FROM states;", database=database)
    assert result.value() == reference.outputs("supersmoother", [1.0, 2.0, 3.0], 20)[2:]


def test_the_extension_registers_exactly_the_documented_functions():
    """What LOAD adds to DuckDB's functions is the functions the page's
    tables name (the module's one exported symbol is its entry point; its
    functions are registered by name)."""
    page = (ROOT / "docs" / "duckdb.md").read_text()
    documented = set()
    for line in page.splitlines():
        if line.startswith("| `"):
            documented |= set(re.findall(r"`([a-z_]+)\(", line.split("|")[1]))
    # Each name behind a colon, so that the host's output is read as text.
    names = "SELECT DISTINCT ':' || function_name FROM duckdb_functions() ORDER BY 1;"
    [before] = run(names, extension=False)
    [after] = run(names)
    added = {row[0][1:] for row in after.rows} - {row[0][1:] for row in before.rows}
    assert added == documented
    assert "supersmoother_by_date" in added and "twopole_version" in added
