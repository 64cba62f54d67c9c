// Compiled only into the Windows test DLL of the platform unit, never into the
// shipped module: lets the tests call DllMain as the loader does.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

extern "C" __declspec(dllexport) BOOL testDllMain(DWORD reason) { return DllMain(nullptr, reason, nullptr); }
