// The program's whole life as one sequence: the configuration window, then the show.
#pragma once

// Returns the process's exit status: 0 when the show ran or the viewer cancelled, 1 when no
// window could be opened.
int runProgram();
