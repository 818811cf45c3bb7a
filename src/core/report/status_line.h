// The status line above the result list, as UTF-8 text:
//   " 検索数 ( 3 / 25 )  全データ数 ( 1200 )"            a current line, the limit not reached
//   " 検索数 (  ◆該当無◆  )  全データ数 ( 1200 )"        no current line
// followed by " ■検索限界（最大500）■" whenever the result count is at least the limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace narrowby {

std::string composeStatusLine(std::optional<std::uint64_t> currentIndex, std::uint64_t resultCount,
                              std::uint64_t lineCount, std::int32_t maxView);

}  // namespace narrowby
