// The program's message boxes.
//
// An error message is one text with the error icon and a single OK button. It carries no caption
// of the program's own: the window title is left empty, so the window system shows its default
// (the application name). A failure that escapes a handler is shown like an error message but
// captioned with the application title, as the toolkit's own failure display would.
// Both are modal and return when the user has answered.
#pragma once

#include <QString>

class QWidget;

namespace narrowby::ui {

void showErrorMessage(QWidget* parent, const QString& text);

// For an exception that left a handler: `text` is its message (possibly empty).
void showFailureMessage(QWidget* parent, const QString& text);

}  // namespace narrowby::ui
