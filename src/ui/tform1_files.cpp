#include "tform1.h"

void TForm1::Button4Click() {}
void TForm1::FormDropFiles(const QString&) {}
void TForm1::SpeedButton3Click() {}
void TForm1::Timer1Timer() {}
