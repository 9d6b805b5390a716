# Cross-build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads); tests run under Wine.
# Qt for Windows comes from ../shared/toolchains, unpacked into the build tree by
# cmake/qt-for-windows.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# That Qt is built with stack protection, so everything linking it needs libssp, after the usual
# Windows libraries.
set(windows_libraries
    "-lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32")
set(CMAKE_C_STANDARD_LIBRARIES "${windows_libraries} -l:libssp.a")
set(CMAKE_CXX_STANDARD_LIBRARIES "${windows_libraries} -l:libssp.a")
