"""Runs a table of calls through the Python package and prints each outcome,
for the cross-language test (cross_language.test.js):

    PYTHONPATH=python /usr/bin/python3 python_calls.py < rows.json > outcomes.json

A row names a call ("highpass", "superSmoother", "warmup", "Filter", "FilterBank", or
"update"/"peek" on a `target` made first, "load" of the target's class) and its arguments, with samples as
{"f32": [hex bit patterns]}, {"f64": [...]}, {"i32": [...]} or
{"rows": [[hex], ...]} (a bank's block, n rows of T), or {"u8": N} (N zero
bytes: saved bytes to load); other values as they
are.  An outcome is {"ok": bits} (hex words: a list, a list per period of a
sweep, or one word for a scalar; a warm-up's count as [count]) or {"error": [exception class, message]}.
"""
import json
import sys

import numpy as np

import twopole

CALLS = {"highpass": twopole.highpass, "superSmoother": twopole.super_smoother}


def decoded(value):
    if isinstance(value, dict):
        if "f32" in value:
            return np.array([int(w, 16) for w in value["f32"]], dtype=np.uint32).view(np.float32)
        if "f64" in value:
            return np.array(value["f64"], dtype=np.float64)
        if "i32" in value:
            return np.array(value["i32"], dtype=np.int32)
        if "u8" in value:
            return bytes(value["u8"])
        if "rows" in value:
            return np.array([[int(w, 16) for w in row] for row in value["rows"]], dtype=np.uint32).view(np.float32)
    return value


def bits(result):
    return [f"{w:08x}" for w in np.asarray(result, dtype=np.float32).ravel().view(np.uint32).tolist()]


def outcome(row):
    args = [decoded(a) for a in row["args"]]
    kwargs = {"nan": row["nan"]} if "nan" in row else {}
    call = row["call"]
    if call in CALLS:
        result = CALLS[call](*args, **kwargs)
        return [bits(r) for r in result] if isinstance(row["args"][1], list) else bits(result)
    if call == "warmup":
        return [twopole.warmup(*args)]
    if call in ("Filter", "FilterBank"):
        made = getattr(twopole, call)(*args, **kwargs)
        return [made.routine]
    target = row["target"]
    if call == "load":
        loaded = getattr(twopole, target["class"]).load(*args)
        return [loaded.routines[0] if hasattr(loaded, "routines") else loaded.routine]
    made = getattr(twopole, target["class"])(*target["args"], **({"nan": target["nan"]} if "nan" in target else {}))
    result = getattr(made, call)(*args)
    return bits(result)[0] if np.ndim(result) == 0 else bits(result)


def main():
    outcomes = []
    for row in json.load(sys.stdin):
        try:
            outcomes.append({"ok": outcome(row)})
        except Exception as error:  # every fault is an outcome to compare
            outcomes.append({"error": [type(error).__name__, str(error)]})
    json.dump(outcomes, sys.stdout)


if __name__ == "__main__":
    main()
