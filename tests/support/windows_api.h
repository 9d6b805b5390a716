#pragma once

// <windows.h> as the tests that call Windows themselves include it: lean, and without the min and
// max macros. Nothing elsewhere.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif
