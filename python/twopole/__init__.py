"""Bit-exact two-pole Highpass and SuperSmoother filters over price series.

The filters run in the twopole shared libraries, on binary32 (NumPy float32)
samples with binary64 arithmetic inside, bit for bit as the C routines
define them:

    highpass(x, period, *, axis=-1, nan="propagate", threads=None, out=None)
    super_smoother(x, period, *, axis=-1, nan="propagate", threads=None, out=None)
        arrays of any shape and layout, a period or a sweep of periods, pandas objects
    Filter(routine, period, *, nan="propagate"), Filter.load(saved)
        one live filter, updated a sample or a block at a time
    FilterBank(routine, periods, *, nan="propagate"), FilterBank.load(saved)
        many live filters updated together
    filter_groups(frame, routine, period, *, by, value, order=None, nan="propagate", threads=None)
        a long-format frame (one row per symbol and date), filtered per symbol
    filter_partitions(series, routine, period, *, nan="propagate")
        a Dask Series whose partitions are one long series in time order
    warmup(routine, period, tol=1e-3)
        how many leading outputs still carry more than tol of the start-up

The libraries are loaded with ctypes: twopole from the path in
TWOPOLE_LIBRARY, else a copy beside this module, else the source tree's
build (build/release, then build/debug), else the installed one; the
continuing-filter module twopole_stream from TWOPOLE_STREAM_LIBRARY, else
beside the twopole library that was loaded, then the same places.  On
Windows each is loaded by its absolute path only, its own dependencies
looked for beside it and in System32.

ctypes releases the GIL for the duration of each native call, so other
Python threads run while a long series is filtered.

NaN bits: every output that is a number is bit for bit the routine's, on
every path.  A NaN that the arithmetic makes (a NaN input under
"propagate", or infinities of both signs meeting) may have either sign and
any payload, and these may differ between paths of one build (the routine,
the many-states kernels, a Filter); test for it with np.isnan, not by its
bits.  A NaN that is copied (SuperSmoother's first two outputs, a sample
skipped under nan="skip") keeps its bits.
"""
import sys

import numpy as np

from . import _arrays, _native
from ._distributed import filter_groups, filter_partitions
from ._library import LibraryNotFoundError
from ._live import Filter, FilterBank
from ._warmup import warmup

__all__ = ["highpass", "super_smoother", "Filter", "FilterBank", "filter_groups", "filter_partitions",
           "library_path", "stream_library_path", "lanes", "warmup", "LibraryNotFoundError"]
__version__ = "1.0.0"


def library_path():
    """The file name the twopole library was loaded from."""
    return _native.routines()._name


def stream_library_path():
    """The file name the twopole_stream module was loaded from."""
    return _native.stream()._name


def lanes():
    """The SIMD path that the many-states calls take, as TWOPOLE_SIMD leaves
    it: "portable", "sse2", "avx2", "avx512" or "neon"."""
    return _native.stream().TwoPoleLanes().decode("ascii")


_COMMON = """
    `x` is an array-like of one or more dimensions, or a pandas Series or
    DataFrame.  Each 1-D slice along `axis` is one series, oldest first.
    Any real dtype is rounded to the nearest float32 first (the library
    works in binary32).  The result is a new float32 array, in the memory
    order of `x` (a C-order (T, N) panel along axis 0 gives a C-order
    result), or `out`.  Layouts with unit stride along one axis are read
    where they lie, without a copy: series contiguous in memory, or side by
    side (a (T, N) panel in C order, one column a series).

    `period` is any signed 32-bit integer, or a 1-D sequence of them: a
    sweep, computed in one pass over the data, whose result gains one
    leading axis (`result[k]` is the filter with `period[k]`).  Period 0
    gives NaN after the first two samples; negative periods are unstable.

    `nan` says what a NaN sample does.  "propagate" (the default, as the
    routines do): one NaN makes every later output of its series NaN.  A
    series that starts with NaN, such as `prices.pct_change()`, gives NaN
    throughout.  When a NaN sample does that, the call gives one
    RuntimeWarning naming the first such sample; the bits are the same.
    "skip": a NaN sample gives NaN at its place and every other
    output is exactly the routine's output on the series with the NaNs
    removed, so leading NaNs and gaps do not poison the rest.  A NaN output
    that the arithmetic makes may have either sign and any payload: test it
    with np.isnan.  A skipped NaN and SuperSmoother's seeds keep their bits.

    `threads`: None uses as many threads as the size of the work repays (all
    cores for large arrays, one for small ones); an int is an exact count.
    The result never depends on the number of threads.

    `out`: a float32 NumPy array of exactly the result's shape, in any
    memory order, written through its strides and returned; `x` itself
    filters in place.  Reusing one across calls saves the cost of fresh
    memory.  A wrong shape or dtype, a read-only array, one whose elements
    overlap one another, or one that overlaps the memory `x` is read from
    (an array, memoryview or array.array alike) without being it, raises.
    Not for pandas objects.

    pandas: a Series gives a Series with the same index, named like
    "{name}(20)"; a DataFrame gives a DataFrame with the same index and
    columns, each column filtered along the index (`axis` must be 0 or -1).
    With a sweep, a Series gives a DataFrame with one column per period,
    named like "{name}(20)" (the columns' name is "filter"), and a DataFrame
    gives (filter, column) columns, the outer level named "filter", so that
    `result["{name}(20)"]` is the single-period result.  Rows are filtered
    in the order they are listed: an index that decreases (data listed
    newest first) gets a UserWarning; pass x.sort_index() to filter oldest
    first (or x.to_numpy() to filter backwards on purpose).
"""


def _pandas_object(x):
    # pandas is looked at only when the caller has imported it.
    pandas = sys.modules.get("pandas")
    return pandas is not None and isinstance(x, (pandas.Series, pandas.DataFrame))


def _filtered(routine, name, x, period, axis, nan, threads, out):
    if type(x) is not np.ndarray and _pandas_object(x):
        if out is not None:
            raise TypeError(f"out: a pandas {type(x).__name__} gives a new one; out= takes NumPy arrays "
                            "(pass x.to_numpy())")
        from . import _pandas
        return _pandas.run(routine, name, x, period, axis, nan, threads)
    return _arrays.filtered(routine, name, x, period, axis, nan, threads, out)


def highpass(x, period, *, axis=-1, nan="propagate", threads=None, out=None):
    return _filtered(1, "Highpass", x, period, axis, nan, threads, out)


def super_smoother(x, period, *, axis=-1, nan="propagate", threads=None, out=None):
    return _filtered(2, "SuperSmoother", x, period, axis, nan, threads, out)


highpass.__doc__ = """Two-pole highpass: removes level and trend, keeps swings shorter than
    about `period` samples.  The first two outputs of each series are +0.0,
    and a series that lies exactly on a straight line gives exactly 0.
""" + _COMMON.replace("{name}", "Highpass")
super_smoother.__doc__ = """Two-pole lowpass: keeps swings longer than about `period` samples, with
    unit gain at zero frequency.  The first two outputs of each series are
    its first two samples, copied bit for bit.
""" + _COMMON.replace("{name}", "SuperSmoother")
