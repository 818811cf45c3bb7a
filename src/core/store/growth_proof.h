// The proof that a file only grew at its end since it was loaded: what is read back of it to tell
// that its old part is unchanged. Its head and the part just before the old end, where a report
// regenerated in place differs first (its header, its totals, its last rows), and pieces spread
// evenly through the rest, where a regenerated section of any size beyond the spacing (the old
// size / 17, so 60 MB of a 1 GB file) cannot hide. That is 192 KiB read back, under a millisecond
// from the page cache whatever the size, against a whole load, which a full comparison would cost.
// A change confined to a few bytes between the pieces is not seen; the file's identity, its growth
// and these bytes are the proof.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/store/regular_file.h"

namespace narrowby {

// The old bytes at the proof's places, for a file whose first `size` bytes are `bytes`.
std::string growthProof(const char* bytes, std::uint64_t size);

// Whether `file` still holds `proof` (growthProof of its first `size` bytes, as they were).
bool holdsGrowthProof(RegularFile& file, std::uint64_t size, std::string_view proof);

// Whether the open `file`, of which the first `size` bytes were read, has only grown since: it is
// longer now and still holds `proof` of those bytes. What was read of it is then what it holds.
bool onlyGrewPast(RegularFile& file, std::uint64_t size, std::string_view proof);

}  // namespace narrowby
