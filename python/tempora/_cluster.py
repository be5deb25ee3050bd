"""Estimates and curves on a dask.distributed cluster: the runs split into blocks by run index,
counted on the workers and added up on the caller's side. Every run draws from a stream of its
own, so the counts are those of one process, whatever the split.

Nothing here imports dask: the client passed in is used through its submit, scatter, gather and
cancel, so the package does not need dask unless a client is given."""

from __future__ import annotations

import warnings
from collections import OrderedDict
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Tuple

from . import _arguments as check
from . import _core

if TYPE_CHECKING:
    from ._instance import Instance

# The runs of a block unless the call says otherwise: a block costs the scheduler and a worker
# about 2 ms even when many are queued, the runs of a small model 40 to 60 ns each, so a block
# of this many runs spends a twentieth of its time or less on the way (docs/cluster.md).
BLOCK_RUNS = 1_000_000
MOST_BLOCK_RUNS = 1_000_000_000
# The most blocks of one call: each is a task the scheduler holds until its counts are in.
MOST_BLOCKS = 100_000

# The instances a worker process has loaded, by file name and description text: the blocks of
# one estimate load it once. A few are kept, the least recently used dropped first.
_LOADED: "OrderedDict[Tuple[str, bytes], Instance]" = OrderedDict()
_KEEP_LOADED = 8


def _instance_on_worker(text: bytes, file: str) -> "Instance":
    key = (file, text)
    instance = _LOADED.get(key)
    if instance is None:
        from ._instance import loads

        # The caller saw the warnings of the description when it loaded it.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            instance = loads(text, file)
        _LOADED[key] = instance
        while len(_LOADED) > _KEEP_LOADED:
            _LOADED.popitem(last=False)
    _LOADED.move_to_end(key)
    return instance


def _estimate_block(text: bytes, file: str, arguments: Dict[str, Any], first: int, count: int) -> Tuple[Any, ...]:
    from ._runs import estimate_arguments

    instance = _instance_on_worker(text, file)
    return _core.count_block(instance._core, estimate_arguments(arguments), first, count)


def _curve_block(text: bytes, file: str, scale: int, seed: int, first: int, count: int) -> Tuple[Any, ...]:
    instance = _instance_on_worker(text, file)
    return _core.count_curve_block(instance._core, scale, seed, first, count)


def block_runs_of(block_runs: Optional[int]) -> int:
    return BLOCK_RUNS if block_runs is None else check.whole("block_runs", block_runs, 1, MOST_BLOCK_RUNS)


def checked_client(client: Any) -> Any:
    for method in ("submit", "scatter", "gather", "cancel"):
        if not callable(getattr(client, method, None)):
            raise TypeError(f"client must be a dask.distributed Client, not {type(client).__name__}")
    return client


def count_blocks(client: Any, instance: "Instance", runs: int, block_runs: int, work: Callable[..., Any],
                 *arguments: Any) -> List[Any]:
    """work(text, file, *arguments, first, count) for the blocks of `runs` on the client's
    workers, the results in the order of the blocks. Anything that ends the wait (Ctrl-C's
    KeyboardInterrupt, a failed block) cancels the blocks not yet counted."""
    blocks = -(-runs // block_runs)
    if blocks > MOST_BLOCKS:
        raise ValueError(f"block_runs {block_runs} makes {blocks} blocks of {runs} runs, more than the "
                         f"{MOST_BLOCKS} a call may have: give larger blocks")
    futures: List[Any] = []
    try:
        # A key of its own: a key by content may be the one of an earlier call being released.
        text = client.scatter(instance._core.text, broadcast=True, hash=False)
        for first in range(0, runs, block_runs):
            futures.append(client.submit(work, text, instance.file, *arguments, first, min(block_runs, runs - first),
                                         pure=False))
        return client.gather(futures)
    except BaseException:
        client.cancel(futures)
        raise
