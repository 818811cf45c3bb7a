/*
 * Both click handlers return at once, so calling SpeedButton2Click leaves SpeedButton2Tag
 * unchanged.
 */
#include "tform1.h"

void TForm1::SpeedButton1Click() {}
void TForm1::SpeedButton2Click() {}
