// Keeps the open dialog's name box as a user expects it on every opening.
//
// The box offers the last file's name; it is selected when the dialog opens, so that a typed name
// replaces it rather than being added to its end. The box's drop-down of completions is a window
// of its own, which the dialog leaves on screen when Enter accepts a name while it shows: it is
// closed with the dialog.
#pragma once

class QFileDialog;

namespace narrowby::ui {

void tidyNameBox(QFileDialog& dialog);

}  // namespace narrowby::ui
