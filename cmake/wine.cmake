# Windows programs of the cross-build run under Wine: the tests through CTest, the icon tool while
# building. One wrapper runs them all in one fresh prefix inside the build folder, with Qt's and
# the MinGW runtime's DLLs on Wine's PATH; Qt then finds its plugins from Qt6Core.dll's own
# folder, as in any Qt installation.
find_program(KESTRIX_WINE wine REQUIRED)

# The MinGW runtime the Qt DLLs were linked with: libstdc++ and libgcc from GCC's folder,
# winpthread from the sysroot.
execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
    OUTPUT_VARIABLE winpthread OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(REAL_PATH "${libstdcxx}" libstdcxx)
file(REAL_PATH "${winpthread}" winpthread)
get_filename_component(gcc_runtime_dir "${libstdcxx}" DIRECTORY)
get_filename_component(winpthread_dir "${winpthread}" DIRECTORY)
set(KESTRIX_MINGW_RUNTIME_DIRS "${gcc_runtime_dir}" "${winpthread_dir}")

set(wine_path "")
foreach(dir IN ITEMS "${KESTRIX_QT_PREFIX}/bin" ${KESTRIX_MINGW_RUNTIME_DIRS})
    # Wine's Z: drive is the Linux root.
    string(REPLACE "/" "\\" dir "Z:${dir}")
    string(APPEND wine_path "${dir};")
endforeach()

# A script rather than a command list: WINEPATH's separator is CMake's list separator. Mono and
# Gecko are not wanted: nothing here needs them, and their installers ask questions.
set(KESTRIX_RUN_WINDOWS_PROGRAM "${CMAKE_BINARY_DIR}/run-under-wine")
file(CONFIGURE OUTPUT "${KESTRIX_RUN_WINDOWS_PROGRAM}" @ONLY CONTENT [[
#!/bin/sh
export WINEPREFIX='@CMAKE_BINARY_DIR@/wineprefix' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export WINEPATH='@wine_path@'
exec '@KESTRIX_WINE@' "$@"
]])
file(CHMOD "${KESTRIX_RUN_WINDOWS_PROGRAM}" PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KESTRIX_RUN_WINDOWS_PROGRAM}")
