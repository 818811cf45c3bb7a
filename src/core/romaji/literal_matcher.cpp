/*
 * Compiles all literals into one block-mode database, then scans texts with it and reports where
 * each hit starts. The library gives a literal's id and the end of its hit, so the lengths kept at
 * construction turn ends into starts. A Scratch has to be fitted to the matcher before scan uses
 * it.
 */
#include "core/romaji/literal_matcher.h"

#include <hs.h>

#include <cstdio>
#include <cstdlib>

namespace narrowby {

LiteralMatcher::Scratch::~Scratch() {
    hs_free_scratch(scratch_);
}

void LiteralMatcher::Scratch::fit(const LiteralMatcher& matcher) {
    // An existing scratch is grown when this database needs more, which lets one Scratch serve
    // several matchers in turn. Without a database there is nothing to fit.
    if (matcher.database_ != nullptr &&
        hs_alloc_scratch(matcher.database_, &scratch_) != HS_SUCCESS)
        std::abort();  // out of memory
}

LiteralMatcher::LiteralMatcher(const std::vector<Literal>& literals) {
    if (literals.empty())
        return;
    std::vector<const char*> bytes;
    std::vector<std::size_t> sizes;
    std::vector<unsigned> flags;
    std::vector<unsigned> ids;
    for (const Literal& literal : literals) {
        bytes.push_back(literal.bytes.data());
        sizes.push_back(literal.bytes.size());
        flags.push_back(literal.caseless ? HS_FLAG_CASELESS : 0u);
        // The id is the literal's index, taken before the push, so it also indexes lengths_.
        ids.push_back(static_cast<unsigned>(ids.size()));
        lengths_.push_back(literal.bytes.size());
    }
    hs_compile_error_t* error = nullptr;
    // Literals are plain bytes; the only failure left is running out of memory.
    if (hs_compile_lit_multi(bytes.data(), flags.data(), ids.data(), sizes.data(),
                             static_cast<unsigned>(ids.size()), HS_MODE_BLOCK, nullptr, &database_,
                             &error) != HS_SUCCESS) {
        std::fprintf(stderr, "literal matcher: %s\n", error != nullptr ? error->message : "?");
        std::abort();
    }
}

LiteralMatcher::~LiteralMatcher() {
    hs_free_database(database_);
}

bool LiteralMatcher::scan(std::string_view text, Scratch& scratch, const OnHit& onHit) const {
    if (database_ == nullptr || text.empty())
        return true;
    struct Context {
        const OnHit& onHit;
        const std::vector<std::size_t>& lengths;
        std::size_t offset;
    } context{onHit, lengths_, 0};
    auto report = [](unsigned id, unsigned long long, unsigned long long to, unsigned,
                     void* data) -> int {
        const auto& c = *static_cast<Context*>(data);
        // `to` counts from the start of the piece: with offset 0, a 3-byte literal ending at 10
        // begins at 7. Returning 1 makes the library end the scan.
        return c.onHit(c.offset + static_cast<std::size_t>(to) - c.lengths[id], id) ? 0 : 1;
    };
    // The text is scanned in pieces below 4 GB, the most one call takes; a piece ends after a
    // line break, which no literal holds.
    constexpr std::size_t kPiece = std::size_t{1} << 31;
    while (context.offset < text.size()) {
        const std::size_t offset = context.offset;
        std::size_t size = text.size() - offset;
        if (size > kPiece) {
            // The search may land on offset + kPiece itself, so a piece can hold kPiece + 1 bytes,
            // which still fits the unsigned size. A break found before offset belongs to an
            // earlier piece and is not used.
            const std::size_t lineEnd = text.rfind('\n', offset + kPiece);
            size = lineEnd != std::string_view::npos && lineEnd >= offset ? lineEnd + 1 - offset
                                                                          : kPiece;
        }
        if (hs_scan(database_, text.data() + offset, static_cast<unsigned>(size), 0,
                    scratch.scratch_, report, &context) == HS_SCAN_TERMINATED)
            return false;
        // Advanced only after the call, since the callback adds this offset to its hits.
        context.offset += size;
    }
    return true;
}

}  // namespace narrowby
