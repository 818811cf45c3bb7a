// ContextWalk: the lines narrowby-filter prints around the listed lines, in the order and with
// the marks GNU grep gives its -A, -B and -C output, file after file.
//
// Each listed line brings up to `before` lines ahead of it and up to `after` lines behind it;
// every line of a file is printed at most once, in file order. A line is `listed` only when the
// filter listed it; the trailing lines of the last listed line are context even when they would
// match, as grep prints them after its -m limit. Lines printed one after another form a group;
// when a width was asked for (`separated`, set even by a width of 0), a group that does not
// touch the one before it is announced by `separatorBefore`, grep's "--" line, and so is the
// first group of a file when an earlier file printed lines.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/store/line_store.h"

namespace narrowby::cli {

struct ContextWidth {
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    bool separated = false;  // a width was given: groups that do not touch are separated
};

struct PrintedLine {
    LineIndex index = 0;
    bool listed = false;
    bool separatorBefore = false;
};

class ContextWalk {
  public:
    explicit ContextWalk(ContextWidth width);

    // Walks the next file: `listed` in ascending order, each below `lineCount`; it must outlive
    // this file's walk.
    void startFile(const std::vector<LineIndex>& listed, LineIndex lineCount);

    // The next line of the file to print, or nothing when all are given.
    std::optional<PrintedLine> next();

  private:
    ContextWidth width_;
    const std::vector<LineIndex>* listed_ = nullptr;
    LineIndex lineCount_ = 0;
    std::size_t nextListed_ = 0;  // the first listed line not yet printed
    LineIndex position_ = 0;      // the next line that would be printed
    LineIndex groupEnd_ = 0;      // the group being printed ends before this line
    bool printedAny_ = false;     // in any file
    bool printedInFile_ = false;
};

}  // namespace narrowby::cli
