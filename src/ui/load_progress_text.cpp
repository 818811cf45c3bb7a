/*
 * Formats the progress of a load as a percentage and whole megabytes.
 */
#include "ui/load_progress_text.h"

namespace narrowby::ui {

QString loadProgressText(std::uint64_t done, std::uint64_t total) {
    constexpr double kMegabyte = 1000.0 * 1000.0;
    const double read = static_cast<double>(done);
    const double size = static_cast<double>(total);
    // An empty total gives 0 instead of a division by zero; the cast truncates, so 999 of 1000
    // bytes shows 99%.
    const int percent = size > 0 ? static_cast<int>(read * 100.0 / size) : 0;
    return QStringLiteral(" 読込中 %1% (%2 / %3 MB)")
        .arg(percent)
        .arg(static_cast<qlonglong>(read / kMegabyte))
        .arg(static_cast<qlonglong>(size / kMegabyte));
}

}  // namespace narrowby::ui
