#pragma once

#include "windows_api.h"

// Whether the test runs under Wine rather than Windows, for the few checks where Wine differs
// (each says why). Wine's ntdll alone exports wine_get_version.
inline bool running_under_wine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}
