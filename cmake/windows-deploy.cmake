# Windows: everything the programs (the two and their picture worker) need on a machine with nothing installed lies beside them
# in bin: the window's icon, the Qt libraries and the plugins they load (platform, style, every
# image format, the SVG icon engine), Qt's Portuguese texts, and the libraries all of these link
# (the MinGW runtime; with MSYS2's Qt also zlib, ICU, HarfBuzz, …), found by reading the
# executables themselves. One recipe for the cross-build from Linux and for builds on Windows.
set(bin ${CMAKE_INSTALL_BINDIR})
install(FILES ${window_icon} DESTINATION ${bin})

# Qt finds its plugins beside the program; qt.conf points its other folders (the translations)
# there too, since Qt's own prefix does not exist on the user's machine.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/qt.conf CONTENT "[Paths]\nPrefix = .\nPlugins = .\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qt.conf DESTINATION ${bin})

get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(qt_bin "${qt_core_dll}" DIRECTORY)
get_filename_component(qt_plugins "${qt_bin}/../${QT6_INSTALL_PLUGINS}" ABSOLUTE)
foreach(kind platforms styles imageformats iconengines)
    install(DIRECTORY ${qt_plugins}/${kind} DESTINATION ${bin}
        FILES_MATCHING PATTERN "*.dll" PATTERN "*d.dll" EXCLUDE)
endforeach()

# Qt's translations: its own where it has them, else Debian's (the cross-build's Qt ships none).
find_file(KESTRIX_QT_PORTUGUESE qtbase_pt_BR.qm
    PATHS "${qt_bin}/../${QT6_INSTALL_TRANSLATIONS}" /usr/share/qt6/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KESTRIX_QT_PORTUGUESE)
    message(FATAL_ERROR "Qt's Portuguese texts (qtbase_pt_BR.qm) are missing: on Debian, install "
        "qt6-translations-l10n; on Windows, Qt's translations.")
endif()
install(FILES ${KESTRIX_QT_PORTUGUESE} DESTINATION ${bin}/translations)

set(search_dirs "${qt_bin}" ${KESTRIX_MINGW_RUNTIME_DIRS})
if(MINGW AND NOT KESTRIX_MINGW_RUNTIME_DIRS)
    get_filename_component(compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
    list(APPEND search_dirs "${compiler_dir}")
endif()
install(CODE "
    set(kestrix_bin \"\${CMAKE_INSTALL_PREFIX}/${bin}\")
    set(search_dirs \"${search_dirs}\")
    set(objdump \"${CMAKE_OBJDUMP}\")
    set(lower_case_names \"${CMAKE_CURRENT_BINARY_DIR}/lower-case-libraries\")
")
install(CODE [[
    if(NOT CMAKE_HOST_WIN32)
        # Reading Windows executables from Linux: MinGW's objdump lists what they import, and
        # CMake looks each name up in lower case. Windows names ignore case, so every library is
        # offered under its lower-case name too, in search order.
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${objdump}")
        file(REMOVE_RECURSE "${lower_case_names}")
        file(MAKE_DIRECTORY "${lower_case_names}")
        foreach(dir IN LISTS search_dirs)
            file(GLOB dlls "${dir}/*.dll")
            foreach(dll IN LISTS dlls)
                get_filename_component(name "${dll}" NAME)
                string(TOLOWER "${name}" name)
                if(NOT EXISTS "${lower_case_names}/${name}")
                    file(CREATE_LINK "${dll}" "${lower_case_names}/${name}" SYMBOLIC)
                endif()
            endforeach()
        endforeach()
        set(search_dirs "${lower_case_names}")
    endif()
    file(GLOB plugins "${kestrix_bin}/*/*.dll")
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES "${kestrix_bin}/kestrix.exe" "${kestrix_bin}/kestrix-cli.exe"
            "${kestrix_bin}/kestrix-worker.exe"
        LIBRARIES ${plugins}
        DIRECTORIES ${search_dirs}
        PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
        POST_EXCLUDE_REGEXES "[Ss]ystem32"
        RESOLVED_DEPENDENCIES_VAR libraries
        # Windows' own libraries: found on the user's machine, never shipped.
        UNRESOLVED_DEPENDENCIES_VAR system_libraries
    )
    foreach(library IN LISTS libraries)
        file(REAL_PATH "${library}" library)
        file(INSTALL "${library}" DESTINATION "${kestrix_bin}")
    endforeach()
]])

if(MSVC)
    include(InstallRequiredSystemLibraries)
endif()
