/*
 * Ranges come from the size alone, so a proof stores no offsets: building and checking both walk
 * places() and must be given the same size.
 */
#include "core/store/growth_proof.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/store/file_stamp.h"

namespace narrowby {
namespace {

constexpr std::uint64_t kEnds = 64u << 10;
constexpr std::uint64_t kSamples = 16;
constexpr std::uint64_t kSample = 4u << 10;

// The places read back of a file of `size` bytes, as (offset, length), in order.
std::vector<std::pair<std::uint64_t, std::uint64_t>> places(std::uint64_t size) {
    // A file of up to 64 KiB is taken whole twice; an empty one gives only zero lengths, hence an
    // empty proof.
    const std::uint64_t ends = std::min(kEnds, size);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> all = {{0, ends}, {size - ends, ends}};
    for (std::uint64_t i = 1; i <= kSamples; ++i) {
        // Dividing by 17 keeps every start inside a non-empty file: for 1,700,000 bytes they run
        // from 100,000 to 1,600,000.
        const std::uint64_t from = size * i / (kSamples + 1);
        all.emplace_back(from, std::min(kSample, size - from));
    }
    return all;
}

}  // namespace

std::string growthProof(const char* bytes, std::uint64_t size) {
    std::string proof;
    for (const auto& [from, length] : places(size))
        proof.append(bytes + from, length);
    return proof;
}

bool holdsGrowthProof(RegularFile& file, std::uint64_t size, std::string_view proof) {
    std::string back;
    std::uint64_t at = 0;
    for (const auto& [from, length] : places(size)) {
        back.resize(length);
        // Tested first, so that substr never starts past the proof's end, where it would throw; a
        // short read counts as a mismatch.
        if (at + length > proof.size() ||
            file.readAt(from, back.data(), length) != static_cast<std::int64_t>(length) ||
            proof.substr(at, length) != back)
            return false;
        at += length;
    }
    // A proof with bytes left over is refused too.
    return at == proof.size();
}

bool onlyGrewPast(RegularFile& file, std::uint64_t size, std::string_view proof) {
    const FileStamp now = probeFileStamp(file.descriptor());
    return now.exists && now.size > size && holdsGrowthProof(file, size, proof);
}

}  // namespace narrowby
