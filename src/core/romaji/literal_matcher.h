// Many literals found together in one pass over a text.
//
// Built on Vectorscan's literal matcher (its FDR and Teddy engines look for thousands of
// literals at a few bytes per cycle). A matcher is immutable once built and may be used by
// several threads at once, each with a Scratch of its own. Occurrences are reported in the order
// of their ends, overlapping ones included.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct hs_database;
struct hs_scratch;

namespace narrowby {

class LiteralMatcher {
  public:
    struct Literal {
        std::string bytes;      // not empty
        bool caseless = false;  // ASCII letters match in either case
    };

    // Work space of one thread; fits every matcher it has been given to.
    class Scratch {
      public:
        Scratch() = default;
        ~Scratch();
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        void fit(const LiteralMatcher& matcher);

      private:
        friend class LiteralMatcher;
        hs_scratch* scratch_ = nullptr;
    };

    // Called with each occurrence's start and the index of its literal; false stops the scan.
    using OnHit = std::function<bool(std::size_t begin, std::size_t literal)>;

    explicit LiteralMatcher(const std::vector<Literal>& literals);
    ~LiteralMatcher();
    LiteralMatcher(const LiteralMatcher&) = delete;
    LiteralMatcher& operator=(const LiteralMatcher&) = delete;

    // Reports the occurrences in `text`; false when `onHit` stopped it. `scratch` must have been
    // fitted to this matcher.
    bool scan(std::string_view text, Scratch& scratch, const OnHit& onHit) const;

  private:
    hs_database* database_ = nullptr;  // null without literals: nothing is found
    std::vector<std::size_t> lengths_;
};

}  // namespace narrowby
