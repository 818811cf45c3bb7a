/*
 * These three handlers have empty bodies; calling them leaves the window's state untouched.
 */
#include "tform1.h"

void TForm1::N1Click() {}
void TForm1::N2Click() {}
void TForm1::N5Click() {}
