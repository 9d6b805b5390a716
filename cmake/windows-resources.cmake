# kestrix_windows_resources(TARGET DESCRIPTION ICON): the program's icon, manifest and version
# resource compiled into a Windows executable.
function(kestrix_windows_resources target description icon)
    set(name ${target})
    set(file_name ${target}.exe)
    set(manifest ${PROJECT_SOURCE_DIR}/dist/windows/kestrix.manifest)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/dist/windows/program.rc.in ${rc} @ONLY)
    # The icon is drawn at build time; the resource compiler must wait for it.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${icon};${manifest}")
    target_sources(${target} PRIVATE ${rc})
    add_dependencies(${target} kestrix_window_icon)
    if(MSVC)
        # The manifest comes from the resource above, not the linker's own.
        target_link_options(${target} PRIVATE /MANIFEST:NO)
    endif()
endfunction()
