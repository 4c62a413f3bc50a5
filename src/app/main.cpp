// The program entry: everything happens in runProgram; nothing is read from the command line.
#include "app/Program.h"

#ifdef _WIN32
#include <windows.h>

namespace {

// Started from Explorer, a GUI program has no standard error, and the line that says why it
// stopped reaches nobody. Whoever redirected standard error has that line already; a box there
// would only wait for a click that an unattended run never gives.
bool standardErrorIsRead() {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

// Our own entry rather than SDLmain's: SDLmain would start SDL before the dialog does and stop it
// at exit, and would move standard error into a file beside the program.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const int status = runProgram();
    if (status != 0 && !standardErrorIsRead()) {
        MessageBoxA(nullptr,
                    "Glimmerwick could not open its window.\n\n"
                    "It needs a display with OpenGL 1.1: installing the graphics card's own "
                    "driver usually brings it.\n\n"
                    "To read the reason, start it from a command prompt in its folder as\n"
                    "    glimmerwick.exe 2> reason.txt\n"
                    "and open reason.txt.",
                    "Glimmerwick", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    return status;
}
#else
int main() {
    return runProgram();
}
#endif
