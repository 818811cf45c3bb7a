// The named colours the window paints with, the one way a control gets a colour of its own, and
// text colours chosen to stay readable on a background.
//
// A control given its own colour fills its whole background with it; the controls inside it that
// have no colour of their own show it too (the check box and radio buttons of the keyword group).
// The button-face colour is read from the platform's palette each time, never cached, so that it
// is whatever the style in use calls its button face.
#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

namespace narrowby::ui {

inline const QColor kLime(0, 255, 0);
inline const QColor kAqua(0, 255, 255);
inline const QColor kYellow(255, 255, 0);

inline QColor buttonFace() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

inline void paintOwnColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white), by their relative
// luminance in sRGB, as readability guidelines for text measure it.
double contrastRatio(const QColor& a, const QColor& b);

// The least contrast small text needs to read well.
inline constexpr double kReadableContrast = 4.5;

// `preferred` where it reads on `background`; else black or white, whichever reads better.
QColor readableOn(const QColor& background, const QColor& preferred);

}  // namespace narrowby::ui
