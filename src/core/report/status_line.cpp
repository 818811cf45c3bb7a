/*
 * Builds the status text piece by piece around the current position.
 */
#include "core/report/status_line.h"

namespace narrowby {

std::string composeStatusLine(std::optional<std::uint64_t> currentIndex, std::uint64_t resultCount,
                              std::uint64_t lineCount, std::int32_t maxView) {
    std::string text = " 検索数 ( ";
    if (currentIndex) {
        // The index counts from zero: index 2 of 25 shows as "3 / 25".
        text += std::to_string(*currentIndex + 1) + " / " + std::to_string(resultCount);
    } else {
        text += " ◆該当無◆ ";
    }
    text += " )  全データ数 ( " + std::to_string(lineCount) + " )";
    // Testing for zero or less first keeps a negative limit from becoming huge in the cast.
    if (maxView <= 0 || resultCount >= static_cast<std::uint64_t>(maxView)) {
        text += " ■検索限界（最大" + std::to_string(maxView) + "）■";
    }
    return text;
}

}  // namespace narrowby
