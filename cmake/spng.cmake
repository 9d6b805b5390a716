# libspng, the PNG decoder that gives rows one at a time: Debian's package on Linux; elsewhere its
# source from ../shared/deps, unpacked into the build tree and built here (one C file and zlib).
if(TARGET Spng::spng)
    return()
endif()
if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
    add_library(Spng::spng ALIAS PkgConfig::SPNG)
    return()
endif()

set(KESTRIX_DEPS "${PROJECT_SOURCE_DIR}/../shared/deps" CACHE PATH
    "Folder holding libspng-0.7.4.tar.gz")
set(spng_archive "${KESTRIX_DEPS}/libspng-0.7.4.tar.gz")
if(NOT EXISTS "${spng_archive}")
    message(FATAL_ERROR
        "The Windows build needs libspng's source, and ${spng_archive} is missing.\n"
        "Put the shared deps beside the clone (../shared/deps), or name their folder with "
        "-DKESTRIX_DEPS=FOLDER.")
endif()
set(spng_unpacked "${CMAKE_BINARY_DIR}/deps")
set(spng_stamp "${spng_unpacked}/libspng-0.7.4.tar.gz.unpacked")
if(NOT EXISTS "${spng_stamp}" OR "${spng_archive}" IS_NEWER_THAN "${spng_stamp}")
    message(STATUS "Unpacking libspng-0.7.4.tar.gz")
    file(ARCHIVE_EXTRACT INPUT "${spng_archive}" DESTINATION "${spng_unpacked}")
    file(TOUCH "${spng_stamp}")
endif()
set(spng_source "${spng_unpacked}/libspng-0.7.4/spng")
add_library(kestrix_spng STATIC "${spng_source}/spng.c")
# Not our code: built without our warnings as errors.
set_target_properties(kestrix_spng PROPERTIES COMPILE_WARNING_AS_ERROR OFF C_VISIBILITY_PRESET hidden)
target_include_directories(kestrix_spng SYSTEM PUBLIC "${spng_source}")
target_compile_definitions(kestrix_spng PUBLIC SPNG_STATIC)
find_package(ZLIB REQUIRED)
target_link_libraries(kestrix_spng PRIVATE ZLIB::ZLIB)
add_library(Spng::spng ALIAS kestrix_spng)
