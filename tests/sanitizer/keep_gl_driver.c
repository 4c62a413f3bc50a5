/* Preloaded into the sanitizer test run (scripts/test.sh --sanitize). Mesa unloads its OpenGL
 * driver when SDL closes the display, before LeakSanitizer looks at the heap at exit: the
 * driver's caches, reachable only from its own globals, then show up as leaks from an unknown
 * module, which no suppression can name. Opening the driver once more with RTLD_NODELETE keeps
 * it mapped to the end, so its memory stays reachable and anything it really leaks keeps its
 * module name. Processes without AddressSanitizer (the tools the tests start) are left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void keepGlDriverLoaded(void) {
    if (dlsym(RTLD_DEFAULT, "__asan_init") == NULL)
        return;
    /* A colon-separated list of driver paths, set by the test script. */
    const char* list = getenv("GLIMMERWICK_KEEP_LOADED");
    if (list == NULL)
        return;
    char paths[4096];
    strncpy(paths, list, sizeof paths - 1);
    paths[sizeof paths - 1] = '\0';
    for (char* path = strtok(paths, ":"); path != NULL; path = strtok(NULL, ":"))
        dlopen(path, RTLD_LAZY | RTLD_NODELETE);
}
