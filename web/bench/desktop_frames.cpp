// The desktop program's frame times at 800 x 600 in a window, for the web page's benchmark:
// the real show object on the real clock, with each present's moment recorded. Prints one
// line of JSON, the show's clock in ms at each present.
#include "app/Demo.h"
#include "app/Settings.h"

#include <cstdio>

int main() {
    Settings settings;
    settings.width = 800;
    settings.height = 600;
    settings.fullscreen = false;
    Demo demo(&settings);
    if (!demo.windowOpen())
        return 1;
    demo.load();
    bool first = true;
    std::printf("[");
    demo.beforePresent = [&] {
        std::printf("%s%u", first ? "" : ",", unsigned(SDL_GetTicks() - demo.startTicks));
        first = false;
    };
    demo.run();
    std::printf("]\n");
    return 0;
}
