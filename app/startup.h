#pragma once
// Start-up of the program: the application object's settings and the four forms that live for the whole
// run, in their order.
#include "platform/ui/application.h"

// Title "Quorvex", help file "Help/Quorvex.hlp", then the main window, the data module, the grid cell
// editor form (hidden) and the project viewer, each owned by Application.
void CreateProgramForms(TApplication& App);

// The whole program: makes the program folder current, creates the forms and runs the event loop.
int RunQuorvex(int argc, char** argv);
