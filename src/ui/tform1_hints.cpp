/*
 * The list's pointer handlers and the focus handlers do nothing, so ListBox1Hint keeps its value
 * through them.
 */
#include "tform1.h"

void TForm1::ListBox1MouseMove(int, int) {}
void TForm1::ListBox1MouseLeave() {}
void TForm1::GroupBox1Enter(QGroupBox*) {}
void TForm1::GroupBox1Exit(QGroupBox*) {}
void TForm1::Edit1Enter() {}
