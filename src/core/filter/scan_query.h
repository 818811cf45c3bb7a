// A query as the filter's checks read it: its terms and excluded terms in search form, the rule
// that decides a line by them (line_rule.h), the store's code page, the fold in force (null: none)
// and the terms' readings (null: none). Every way of scanning and every check of a line reads the
// query through this; it is made once per filter and outlives its scans. Only the filter's own
// sources include this.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/filter/line_rule.h"
#include "core/romaji/term_readings.h"
#include "core/text/code_page.h"
#include "core/text/text_fold.h"

namespace narrowby {

struct ScanQuery {
    std::vector<std::string> terms;
    std::vector<std::string> excluded;
    LineRule rule;
    const CodePage* codePage;
    const TextFold* fold;         // null: lower-casing alone
    const ReadingSets* readings;  // null: no term has readings

    // The terms, then the excluded terms, numbered as LineRule numbers them.
    std::size_t slots() const { return terms.size() + excluded.size(); }
    const std::string& slot(std::size_t k) const {
        return k < terms.size() ? terms[k] : excluded[k - terms.size()];
    }
};

}  // namespace narrowby
