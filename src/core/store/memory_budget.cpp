#include "core/store/memory_budget.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace narrowby {
namespace {

std::optional<std::uint64_t> numberIn(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

std::string firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The memory limit of this process's control group: cgroup v2's memory.max, or v1's
// memory.limit_in_bytes, in the group /proc/self/cgroup names (or at the root of the mount, as
// in a container that sees only its own group). "max", or a figure past the machine's, is none.
std::optional<std::uint64_t> groupLimit() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    std::optional<std::uint64_t> limit;
    auto take = [&](const std::string& path) {
        const std::optional<std::uint64_t> value = numberIn(firstLineOf(path));
        if (value && (!limit || *value < *limit))
            limit = value;
    };
    while (std::getline(groups, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (controllers.empty()) {
            take("/sys/fs/cgroup" + group + "/memory.max");
            take("/sys/fs/cgroup/memory.max");
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            take("/sys/fs/cgroup/memory" + group + "/memory.limit_in_bytes");
            take("/sys/fs/cgroup/memory/memory.limit_in_bytes");
        }
    }
    return limit;
}

}  // namespace

MemoryFigures memoryFigures() {
    MemoryFigures figures;
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string_view name(line.data(), colon);
        const std::optional<std::uint64_t> kib = numberIn(std::string_view(line).substr(colon + 1));
        if (!kib)
            continue;
        if (name == "MemTotal")
            figures.total = *kib * 1024;
        else if (name == "MemAvailable")
            figures.available = *kib * 1024;
    }
    figures.limit = groupLimit();
    if (figures.limit && *figures.limit >= figures.total)
        figures.limit.reset();
    return figures;
}

bool copyFits(std::uint64_t size, std::uint64_t held, const MemoryFigures& figures) {
    // Without figures (no /proc), a copy is what the program has always made.
    if (figures.total == 0)
        return true;
    const std::uint64_t usable =
        figures.limit ? std::min(figures.total, *figures.limit) : figures.total;
    return size + held <= usable / 8 && size <= figures.available / 2;
}

}  // namespace narrowby
