"""Running many-states calls on several threads.

Each state advances alone (TwoPoleAdvanceMany and TwoPoleAdvanceColumns give
every state the bits of advancing it by itself), so splitting the states among threads, in any
pieces, cannot change a result: only how long it takes.  ctypes releases the
GIL for each native call, so the threads run at once.
"""
import os
import threading
from concurrent.futures import ThreadPoolExecutor

from . import _native

# States advance in SIMD groups of up to 16 (4 chains of 4 lanes); pieces of
# whole groups keep every lane busy.  Where there are fewer groups than
# threads, pieces of whole vectors (4 lanes) still do: a group of fewer
# chains costs about as much a state, the chains' latency being what bounds
# a group.
GROUP = 16
VECTOR = 4
# Samples (states times steps) a thread must have to pay for itself: about
# half a millisecond of work, well above the cost of handing work to a thread.
WORK_PER_THREAD = 500_000
# Over a piece of a panel (a thread's share of its columns, or fewer columns
# than ROW_BY_ROW_STATES) TwoPoleAdvanceColumns takes each group of
# neighbouring states through every row it is given before the next group
# starts.  Down a tall panel each row is a page of its own, and the cache
# lines a group shares with the next are gone by the time that group comes
# to them.  Rows in blocks that span about COLUMN_BLOCK_BYTES of each array
# (at least COLUMN_BLOCK_ROWS rows) stay in cache for every group of the
# block.  The states carry on from one block to the next, as from one piece
# of a series to the next, so the bits are those of one call.
COLUMN_BLOCK_BYTES = 1 << 18
COLUMN_BLOCK_ROWS = 256
# A call that holds whole rows (at most ROW_BY_ROW_PADDING elements longer
# than its states) of ROW_BY_ROW_STATES to ROW_BY_ROW_MOST_STATES states of
# one period goes row by row instead, reading memory in order: it takes the
# panel in one call.  (The module's own limits: the history of that many
# states fits the table it keeps on the stack, under either policy.)
ROW_BY_ROW_STATES = 256
ROW_BY_ROW_MOST_STATES = 1024
ROW_BY_ROW_PADDING = 16
# Left to choose, such a panel is split among threads only on at least this
# many cores: on two, two threads' pieces were slower than one thread's rows.
ROW_BY_ROW_SPLIT_CORES = 4
# Threads that share a panel's rows share its memory bandwidth too, and each
# piece's edges share cache lines with its neighbours'.  On a 15-core Zen 3
# machine a (10000, 1000) panel ran fastest on 4 threads (about twice one
# thread's speed) and on 15 slower than on one: pieces of at least about
# COLUMN_PIECE states each.
COLUMN_PIECE = 256
FLOAT_SIZE = 4

_pool = None
_pool_lock = threading.Lock()


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def _executor(workers):
    global _pool
    with _pool_lock:
        if _pool is None or _pool._max_workers < workers:
            _pool = ThreadPoolExecutor(max_workers=max(workers, cores()), thread_name_prefix="twopole")
        return _pool


def chosen(requested, states, steps, columns=False):
    """How many threads to use for `states` states of `steps` samples, in
    calls of the columns kernel if `columns`."""
    if requested is not None:
        return requested
    pieces = -(-states // VECTOR)
    if columns:
        pieces = max(1, (states + COLUMN_PIECE // 2) // COLUMN_PIECE)
        # One thread reads a wide panel's whole rows in memory order; each
        # thread's piece of the rows goes group by group, at about half that
        # speed, so splitting pays only with enough cores to split among.
        if ROW_BY_ROW_STATES <= states <= ROW_BY_ROW_MOST_STATES and cores() < ROW_BY_ROW_SPLIT_CORES:
            return 1
    return max(1, min(cores(), states * steps // WORK_PER_THREAD, pieces))


def _advance(kernel, states, count, source, source_stride, steps, target, target_stride):
    """One kernel call; the columns kernel's rows in blocks, unless they are
    whole rows of a wide panel, which it reads row by row."""
    rows = steps
    whole = all(count <= stride <= count + ROW_BY_ROW_PADDING for stride in (source_stride, target_stride))
    row_by_row = whole and ROW_BY_ROW_STATES <= count <= ROW_BY_ROW_MOST_STATES
    if kernel is _native.stream().TwoPoleAdvanceColumns and not row_by_row:
        span = max(abs(source_stride), abs(target_stride), 1) * FLOAT_SIZE
        rows = max(COLUMN_BLOCK_ROWS, COLUMN_BLOCK_BYTES // span)
    if rows >= steps:
        kernel(states, count, source, source_stride, steps, target, target_stride)
        return
    for first in range(0, steps, rows):
        kernel(states, count, source + first * source_stride * FLOAT_SIZE, source_stride, min(rows, steps - first),
               target + first * target_stride * FLOAT_SIZE, target_stride)


def run(calls, steps, threads):
    """Runs `calls`, each (kernel, states address, state count, input address,
    input step, input stride, output address, output step, output stride)
    for `steps` samples, split among `threads` threads.  The kernels are
    TwoPoleAdvanceMany and TwoPoleAdvanceColumns, which take the same
    arguments; a step is how far (in bytes) the next state's series starts,
    a stride what the kernel is given.  Any run of a call's states is a call
    of its own."""
    size = _native.STATE_DTYPE.itemsize
    total = sum(call[2] for call in calls)
    threads = max(1, min(threads, total))
    # Pieces of about total/threads states, in whole groups where that still
    # gives every thread a piece, else in whole vectors where that does,
    # dealt out in order to the threads; never more states than a call counts.
    share = -(-total // threads)
    if threads > 1:
        for unit in (GROUP, VECTOR):
            rounded = -(-share // unit) * unit
            if -(-total // rounded) >= threads:
                share = rounded
                break
    share = max(1, min(share, _native.INT32_MAX))
    pieces = []
    for kernel, states, count, source, source_step, source_stride, target, target_step, target_stride in calls:
        for first in range(0, count, share):
            pieces.append((kernel, states + first * size, min(share, count - first), source + first * source_step,
                           source_stride, target + first * target_step, target_stride))
    if threads == 1:
        for kernel, states, count, source, source_stride, target, target_stride in pieces:
            _advance(kernel, states, count, source, source_stride, steps, target, target_stride)
        return
    bins = [pieces[k::threads] for k in range(threads)]
    bins = [b for b in bins if b]

    def work(pieces):
        for kernel, states, count, source, source_stride, target, target_stride in pieces:
            _advance(kernel, states, count, source, source_stride, steps, target, target_stride)

    pool = _executor(len(bins) - 1)
    futures = [pool.submit(work, b) for b in bins[1:]]
    work(bins[0])
    for future in futures:
        future.result()
