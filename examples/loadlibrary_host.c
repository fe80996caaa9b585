/*
 * A minimal Windows host: loads twopole.dll by its full path, looks both
 * routines up by name, runs them over a short price series and prints the
 * three columns side by side.
 *
 *   loadlibrary_host [PATH-TO-twopole.dll]     (default: the one beside the program)
 *
 * A DLL named without a path is searched for in the current folder too,
 * where anyone who can leave a file (next to a downloaded CSV, say) could
 * plant one; so the host names the file by its full path, and lets its
 * dependencies come only from its own folder and System32.
 */
#include "twopole.h"

#include <stdio.h>
#include <wchar.h>
#include <windows.h>

#define COUNT 16
#define PERIOD 10

/* The full path of `name`, or of twopole.dll beside this program when it
   is NULL; 0 when it cannot be formed. */
static DWORD fullPath(const char *name, wchar_t *path, DWORD size) {
    wchar_t given[MAX_PATH];
    DWORD length;
    wchar_t *slash;
    if (name != NULL) {
        if (MultiByteToWideChar(CP_ACP, 0, name, -1, given, MAX_PATH) == 0) return 0;
        length = GetFullPathNameW(given, size, path, NULL);
        return length < size ? length : 0;
    }
    length = GetModuleFileNameW(NULL, path, size);
    if (length == 0 || length >= size) return 0;
    slash = wcsrchr(path, L'\\');
    if (slash == NULL || (DWORD)(slash - path) + sizeof L"\\twopole.dll" / sizeof(wchar_t) > size) return 0;
    wcscpy(slash, L"\\twopole.dll");
    return (DWORD)wcslen(path);
}

int main(int argc, char **argv) {
    wchar_t path[MAX_PATH];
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

    /* Once, early: every later load by this process searches only the
       application's folder, System32 and folders added on purpose. */
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (fullPath(argc > 1 ? argv[1] : NULL, path, sizeof path / sizeof path[0]) == 0) {
        fprintf(stderr, "loadlibrary_host: cannot form the full path of twopole.dll\n");
        return 1;
    }
    module = LoadLibraryExW(path, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == NULL) {
        /* A 32-bit host loading the 64-bit DLL, or the reverse, fails here
           with ERROR_BAD_EXE_FORMAT (193): "not a valid Win32 application". */
        fprintf(stderr, "loadlibrary_host: cannot load %ls (error %lu)\n", path, (unsigned long)GetLastError());
        return 1;
    }
    highpassRoutine = (TwoPoleRoutine)(void (*)(void))GetProcAddress(module, "Highpass");
    superSmootherRoutine = (TwoPoleRoutine)(void (*)(void))GetProcAddress(module, "SuperSmoother");
    if (highpassRoutine == NULL || superSmootherRoutine == NULL) {
        fprintf(stderr, "loadlibrary_host: %ls does not export Highpass and SuperSmoother\n", path);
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
