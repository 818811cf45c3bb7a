// What the window's own source files share, and nothing outside them includes: the designed
// client size and the keyword box's typing limit.
#pragma once

#include "ui/byte_strings.h"

namespace narrowby::ui {

inline constexpr int kClientWidth = 339;
inline constexpr int kClientHeight = 257;
inline constexpr int kKeywordLimit = 100;  // keywordBox's typing limit

}  // namespace narrowby::ui
