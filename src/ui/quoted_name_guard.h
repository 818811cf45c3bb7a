// Keeps a file name holding '"' in the open dialog's name box.
//
// The dialog reads its name box as a list of quoted names ("a" "b"), so a"b.txt reads as b.txt.
// When it reads the box while it is shown but not the active window (the folder's listing
// arriving just after it opens, before the window system activates it), it selects b.txt in its
// list and, the box having no focus then, writes "b.txt" over the name. The guard undoes such a
// write: while the dialog is shown and not active, a name holding '"' is never replaced by the
// dialog's reading of it. What the user types or picks (the dialog active) and what the program
// sets while the dialog is hidden go through untouched.
#pragma once

class QFileDialog;

namespace narrowby::ui {

void keepQuotedNames(QFileDialog& dialog);

}  // namespace narrowby::ui
