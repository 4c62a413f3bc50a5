#include "app/Program.h"

#include "app/Demo.h"
#include "app/Settings.h"

int runProgram() {
    Settings* settings = new Settings();

    Demo* demo = new Demo(settings);
    const bool shown = demo->windowOpen();
    if (shown) {
        demo->load();
        demo->run();
    }
    delete demo;
    // The show reads the music flag again in its teardown, so the record outlives it.
    delete settings;
    return shown ? 0 : 1;
}
