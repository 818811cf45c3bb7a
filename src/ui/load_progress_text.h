// The status panel's text while a load runs: how much of the file is read, as
// " 読込中 45% (450 / 1000 MB)". Percent and megabytes (10^6 bytes) are rounded down; a load
// whose size is not known yet shows 0%.
#pragma once

#include <QString>
#include <cstdint>

namespace narrowby::ui {

QString loadProgressText(std::uint64_t done, std::uint64_t total);

}  // namespace narrowby::ui
