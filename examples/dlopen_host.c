/*
 * A minimal host: loads the twopole module by file name, looks both routines
 * up by name, runs them over a short price series and prints the three
 * columns side by side.
 *
 *   dlopen_host [PATH-TO-libtwopole.so]
 */
#include "twopole.h"

#include <dlfcn.h>
#include <stdio.h>

#define COUNT 16
#define PERIOD 10

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "./libtwopole.so";
    static const float prices[COUNT] = {
        100.00f, 100.50f, 101.25f, 100.75f, 99.50f, 98.75f, 99.25f, 100.50f,
        102.00f, 103.25f, 102.50f, 101.00f, 100.25f, 101.50f, 103.00f, 104.25f,
    };
    float highpass[COUNT];
    float smoothed[COUNT];
    void *module;
    TwoPoleRoutine highpassRoutine;
    TwoPoleRoutine superSmootherRoutine;
    int i;

    module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "dlopen_host: cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    /* dlsym returns an object pointer; POSIX sanctions storing it into a
       function pointer this way, which ISO C alone does not. */
    *(void **)&highpassRoutine = dlsym(module, "Highpass");
    *(void **)&superSmootherRoutine = dlsym(module, "SuperSmoother");
    if (highpassRoutine == NULL || superSmootherRoutine == NULL) {
        fprintf(stderr, "dlopen_host: %s does not export Highpass and SuperSmoother\n", path);
        dlclose(module);
        return 1;
    }

    highpassRoutine(prices, PERIOD, COUNT, highpass);
    superSmootherRoutine(prices, PERIOD, COUNT, smoothed);

    printf("%5s  %10s  %16s  %20s\n", "index", "price", "Highpass(10)", "SuperSmoother(10)");
    for (i = 0; i < COUNT; ++i) {
        printf("%5d  %10.2f  %16.9g  %20.9g\n", i, prices[i], highpass[i], smoothed[i]);
    }
    dlclose(module);
    return 0;
}
