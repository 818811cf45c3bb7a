// What the window's own source files share, and nothing outside them includes: the designed
// client size, the keyword box's typing limit and the names the window gives code pages.
#pragma once

#include <QString>

#include "core/text/code_page.h"
#include "ui/byte_strings.h"

namespace narrowby::ui {

inline constexpr int kClientWidth = 339;
inline constexpr int kClientHeight = 257;
inline constexpr int kKeywordLimit = 100;  // keywordBox's typing limit

}  // namespace narrowby::ui
