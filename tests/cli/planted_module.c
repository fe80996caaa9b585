/* A stand-in for a DLL that someone left in a downloads folder under the
   name of the tool's module: loading it at all leaves a marker file in the
   current folder, which is all the test needs to know. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        const HANDLE marker = CreateFileA("planted-module-ran.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, NULL);
        if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
    return TRUE;
}
