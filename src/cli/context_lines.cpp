#include "cli/context_lines.h"

#include <algorithm>

namespace narrowby::cli {

ContextWalk::ContextWalk(ContextWidth width) : width_(width) {}

void ContextWalk::startFile(const std::vector<LineIndex>& listed, LineIndex lineCount) {
    listed_ = &listed;
    lineCount_ = lineCount;
    nextListed_ = 0;
    position_ = 0;
    groupEnd_ = 0;
    printedInFile_ = false;
}

std::optional<PrintedLine> ContextWalk::next() {
    if (listed_ == nullptr)
        return std::nullopt;
    const std::vector<LineIndex>& listed = *listed_;
    bool separator = false;
    if (position_ >= groupEnd_) {
        // The group so far is done: the next one starts `before` lines ahead of the next listed
        // line, but never on a line already printed.
        if (nextListed_ >= listed.size())
            return std::nullopt;
        const LineIndex match = listed[nextListed_];
        const LineIndex start = match - std::min(match, width_.before);
        separator = printedAny_ && width_.separated && (start > position_ || !printedInFile_);
        position_ = std::max(position_, start);
        groupEnd_ = position_;
    }
    PrintedLine line;
    line.index = position_;
    line.separatorBefore = separator;
    if (nextListed_ < listed.size() && listed[nextListed_] == position_) {
        line.listed = true;
        ++nextListed_;
        // Trailing lines run `after` lines past this one, clipped to the file.
        const LineIndex room = lineCount_ - position_ - 1;
        groupEnd_ = std::max(groupEnd_, position_ + 1 + std::min(room, width_.after));
    }
    ++position_;
    groupEnd_ = std::max(groupEnd_, position_);
    printedAny_ = true;
    printedInFile_ = true;
    return line;
}

}  // namespace narrowby::cli
