// The keyword filter's scan of a big store in shares: the lines are cut into shares of about the
// same number of bytes, in file order, one share per thread. Each share is scanned on its own,
// with a limit of its own (no share lists more lines than the whole limit allows); the listed
// lines are then joined in share order and cut at the limit, so the result is what one scan of
// all the lines gives.
//
// A share's lines are wanted only while the shares before it have not filled the limit: once a
// share fills it on its own, or the shares up to it have all ended and fill it together, every
// later share is told to end (its `enough` flag).
//
// What the threads share is ShareBoard (line_shares.cpp), and only that. A share's lines belong
// to the thread scanning it until that thread is joined. A share whose thread cannot start is
// scanned on the calling thread; a share that throws makes every other share end soon, and once
// all have ended its exception is thrown on (parallel_parts.h). Only the filter's own sources
// include this.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/filter/line_scan.h"
#include "core/store/line_store.h"

namespace narrowby {

// Where the shares of `store`'s lines from line `first` on start for `threads` threads: the first
// entry `first`, each later one a line start, strictly rising; fewer shares where a share would be
// too small to be worth its thread's start (only {first} for a small store).
std::vector<LineIndex> shareStarts(const LineStore& store, unsigned threads, LineIndex first = 0);

// Scans the lines [first, last) into `listed`, at most `limit` of them; false when stopped (by
// the caller's stop, or by `enough` once the shares before it have filled the limit).
using ShareScan = std::function<bool(LineIndex first, LineIndex last,
                                     const std::atomic<bool>* enough, Listing& listed)>;

// Runs `scan` over the shares that start at `starts` (as shareStarts gives them) of `lineCount`
// lines, each share on a thread of its own, the first on this one, and lists their lines in
// `listed`, at most `limit`, after the lines its list already holds (`listed.count` counts only
// the lines this call lists). False when a share whose lines are wanted was stopped: `listed`
// then ends with the lines that share had found.
bool scanInShares(const std::vector<LineIndex>& starts, LineIndex lineCount, std::uint64_t limit,
                  Listing& listed, const ShareScan& scan);

}  // namespace narrowby
