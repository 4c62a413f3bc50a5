// The program entry: everything happens in runProgram; nothing is read from the command line.
#include "app/Program.h"

#ifdef _WIN32
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return runProgram();
}
#else
int main() {
    return runProgram();
}
#endif
