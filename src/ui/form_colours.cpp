/*
 * Measures contrast from linear light and picks a text colour by it.
 */
#include "ui/form_colours.h"

#include <algorithm>
#include <cmath>

namespace narrowby::ui {

namespace {

// Undoes the sRGB curve, since only linear values may be weighted and summed.
double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// On yellow, preferred white reaches only about 1.07, below 4.5; black reaches about 19.6 and is
// returned. A tie goes to black.
QColor readableOn(const QColor& background, const QColor& preferred) {
    if (contrastRatio(background, preferred) >= kReadableContrast) {
        return preferred;
    }
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    return contrastRatio(background, black) >= contrastRatio(background, white) ? black : white;
}

}  // namespace narrowby::ui
