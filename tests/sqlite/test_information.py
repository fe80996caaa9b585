"""twopole_version() and twopole_state_info(state): what the module is, and
what a kept state holds, without filtering with it."""
import json
import re
import sqlite3
import subprocess
from pathlib import Path

import pytest

from conftest import as_version_1, f32, resealed

ROOT = Path(__file__).resolve().parents[2]


def project_version():
    return re.search(r"project\(twopole\s+VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


def test_the_version_names_the_library_and_its_kernel(db):
    assert db.execute("SELECT twopole_version()").fetchone() == (
        f"twopole {project_version()} (portable kernel: one state advanced a row)",)


def info(db, state):
    (text,) = db.execute("SELECT twopole_state_info(?)", (state,)).fetchone()
    return None if text is None else json.loads(text)


def test_a_state_shows_its_fields(db, reference):
    prices = [f32(100.0), f32(101.5), f32(99.25)]
    saved = reference.state("highpass", prices, 48)
    version = saved[4] | saved[5] << 8
    assert info(db, saved) == {"version": version, "routine": "highpass", "period": 48, "nan": "propagate",
                               "samples": 3}
    skipping = bytearray(reference.state("supersmoother", [], -7))
    skipping[7] = 1
    assert info(db, resealed(skipping)) == {"version": version, "routine": "supersmoother", "period": -7,
                                            "nan": "skip", "samples": 0}
    # A state kept by an older module still shows, as it still loads.
    assert info(db, as_version_1(saved))["version"] == 1
    assert info(db, None) is None


def test_a_refused_state_shows_only_why(db, reference):
    saved = reference.state("supersmoother", [f32(100.0)], 20)
    assert info(db, saved[:10]) == {"refused": "must be 64 bytes, got 10"}
    assert info(db, b"XPst" + saved[4:]) == {"refused": 'is not a saved twopole state (its first 4 bytes are not "TPst")'}
    if saved[4:6] != b"\x01\x00":
        damaged = bytearray(saved)
        damaged[40] ^= 1
        assert info(db, bytes(damaged)) == {"refused": "is damaged (checksum)"}
    # A table of states with a damaged one lists it rather than stopping.
    db.execute("CREATE TABLE states(symbol TEXT, state BLOB)")
    db.executemany("INSERT INTO states VALUES (?, ?)", [("AAA", saved), ("BBB", saved[:63])])
    assert db.execute("SELECT symbol FROM states WHERE twopole_state_info(state) ->> 'refused' IS NOT NULL"
                      ).fetchall() == [("BBB",)]


def test_a_value_that_is_no_blob_is_a_mismatch(db):
    with pytest.raises(sqlite3.DatabaseError) as error:
        db.execute("SELECT twopole_state_info('TPst')").fetchall()
    assert str(error.value) == "twopole_state_info: state: must be a saved state (a blob of 64 bytes), got text"
    assert error.value.sqlite_errorcode == sqlite3.SQLITE_MISMATCH


def test_the_page_s_queries_over_kept_states(extension, shell):
    script = f".load ./{extension.stem}\n" + (Path(__file__).parent / "data" / "state_info.sql").read_text()
    run = subprocess.run([str(shell), "-batch", ":memory:"], input=script, cwd=extension.parent,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["AAA|3", "BBB|", "BBB|must be 64 bytes, got 63"]
