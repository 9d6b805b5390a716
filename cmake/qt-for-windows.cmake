# Qt for Windows in the MinGW cross-build: the two archives of ../shared/toolchains (Qt for
# Windows, and the Linux host tools its build needs) unpacked into the build tree, never into the
# sources. Debian offers no Qt for Windows, so without them the build stops here.
set(KESTRIX_WINDOWS_TOOLCHAINS "${PROJECT_SOURCE_DIR}/../shared/toolchains" CACHE PATH
    "Folder holding qt-6.8.0-mingw-w64.tar.xz and qt-6.8.0-host-linux.tar.xz")

set(qt_archives
    "${KESTRIX_WINDOWS_TOOLCHAINS}/qt-6.8.0-mingw-w64.tar.xz"
    "${KESTRIX_WINDOWS_TOOLCHAINS}/qt-6.8.0-host-linux.tar.xz")
foreach(archive IN LISTS qt_archives)
    if(NOT EXISTS "${archive}")
        message(FATAL_ERROR
            "The Windows build needs Qt for Windows, and ${archive} is missing.\n"
            "Put the shared toolchains beside the clone (../shared/toolchains), or name their "
            "folder with -DKESTRIX_WINDOWS_TOOLCHAINS=FOLDER.")
    endif()
endforeach()

set(unpacked "${CMAKE_BINARY_DIR}/toolchains")
foreach(archive IN LISTS qt_archives)
    get_filename_component(name "${archive}" NAME)
    set(stamp "${unpacked}/${name}.unpacked")
    if(NOT EXISTS "${stamp}" OR "${archive}" IS_NEWER_THAN "${stamp}")
        message(STATUS "Unpacking ${name}")
        file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${unpacked}")
        file(TOUCH "${stamp}")
    endif()
endforeach()

set(KESTRIX_QT_PREFIX "${unpacked}/qt-6.8.0-mingw-w64")
# That Qt ships no translations: Debian's Portuguese one joins it, where Qt looks for it, so
# programs run from the build tree speak as the installed ones do.
file(COPY /usr/share/qt6/translations/qtbase_pt_BR.qm DESTINATION "${KESTRIX_QT_PREFIX}/translations")
set(QT_HOST_PATH "${unpacked}/qt-6.8.0-host-linux" CACHE PATH "Qt's host tools" FORCE)
list(APPEND CMAKE_PREFIX_PATH "${KESTRIX_QT_PREFIX}")
# The toolchain file looks for packages inside the MinGW sysroot only; Qt's prefix joins it.
list(APPEND CMAKE_FIND_ROOT_PATH "${KESTRIX_QT_PREFIX}")
# zlib is linked into the programs: no zlib1.dll to deploy.
set(ZLIB_USE_STATIC_LIBS ON)
