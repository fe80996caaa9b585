/*
 * A minimal Windows host: loads twopole.dll by its full path, looks both
 * routines up by name, runs them over a short price series and prints the
 * three columns side by side.
 *
 *   loadlibrary_host [PATH-TO-twopole.dll]    (default: beside this program)
 */
#include "twopole.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#define COUNT 16
#define PERIOD 10

/* From the loader update of 2011 on; older headers lack the names. */
#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

/* Never by bare name: Windows would also look in the current folder, where
   anyone can leave a file named twopole.dll.  A full path, and the DLL's
   own dependencies looked for beside it and in the system folder only. */
static HMODULE loadByFullPath(const char *given, char *path, DWORD size) {
    DWORD length;
    if (given != NULL) {
        length = GetFullPathNameA(given, size, path, NULL);
    } else {
        char *slash;
        length = GetModuleFileNameA(NULL, path, size);
        slash = length > 0 && length < size ? strrchr(path, '\\') : NULL;
        if (slash == NULL || (size_t)(slash + 1 - path) + sizeof "twopole.dll" > size) return NULL;
        strcpy(slash + 1, "twopole.dll");
    }
    if (length == 0 || length >= size) return NULL;
    return LoadLibraryExA(path, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

int main(int argc, char **argv) {
    char path[MAX_PATH];
    static const float prices[COUNT] = {
        100.00f, 100.50f, 101.25f, 100.75f, 99.50f, 98.75f, 99.25f, 100.50f,
        102.00f, 103.25f, 102.50f, 101.00f, 100.25f, 101.50f, 103.00f, 104.25f,
    };
    float highpass[COUNT];
    float smoothed[COUNT];
    HMODULE module;
    TwoPoleRoutine highpassRoutine;
    TwoPoleRoutine superSmootherRoutine;
    int i;

    path[0] = '\0';
    module = loadByFullPath(argc > 1 ? argv[1] : NULL, path, sizeof path);
    if (module == NULL) {
        /* A 32-bit host loading the 64-bit DLL, or the reverse, fails here
           with ERROR_BAD_EXE_FORMAT (193): "not a valid Win32 application". */
        fprintf(stderr, "loadlibrary_host: cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
        return 1;
    }
    highpassRoutine = (TwoPoleRoutine)(void (*)(void))GetProcAddress(module, "Highpass");
    superSmootherRoutine = (TwoPoleRoutine)(void (*)(void))GetProcAddress(module, "SuperSmoother");
    if (highpassRoutine == NULL || superSmootherRoutine == NULL) {
        fprintf(stderr, "loadlibrary_host: %s does not export Highpass and SuperSmoother\n", path);
        FreeLibrary(module);
        return 1;
    }

    highpassRoutine(prices, PERIOD, COUNT, highpass);
    superSmootherRoutine(prices, PERIOD, COUNT, smoothed);

    printf("%5s  %10s  %16s  %20s\n", "index", "price", "Highpass(10)", "SuperSmoother(10)");
    for (i = 0; i < COUNT; ++i) {
        printf("%5d  %10.2f  %16.9g  %20.9g\n", i, prices[i], highpass[i], smoothed[i]);
    }
    FreeLibrary(module);
    return 0;
}
