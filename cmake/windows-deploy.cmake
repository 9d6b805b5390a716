# Windows: the window's icon and everything the two programs load lie beside kestrix.exe. Not
# built on Debian, which offers no Qt for Windows; see README, "Building on Windows".
install(FILES ${window_icon} DESTINATION ${CMAKE_INSTALL_BINDIR})

# windeployqt, through Qt's own script: the Qt libraries, the platform and style plugins, every
# image-format plugin (WebP, TIFF, SVG, …) and Qt's translations, pt_BR among them. kestrix-cli
# loads a subset of the same.
qt_generate_deploy_app_script(TARGET kestrix OUTPUT_SCRIPT deploy_script)
install(SCRIPT ${deploy_script})

# MSYS2's Qt loads libraries of MSYS2's own (zlib, ICU, HarfBuzz, libwebp, …) that windeployqt
# leaves out: whatever the window and the deployed plugins load from Qt's folder comes along.
# Qt's online installer ships none, so there it adds nothing.
install(CODE "set(kestrix_bin \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")")
install(CODE [[
    file(GLOB plugins "${kestrix_bin}/*/*.dll")
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES "${kestrix_bin}/kestrix.exe"
        LIBRARIES ${plugins}
        DIRECTORIES "$<TARGET_FILE_DIR:Qt6::Core>"
        PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
        POST_EXCLUDE_REGEXES "[Ss]ystem32"
        RESOLVED_DEPENDENCIES_VAR libraries
    )
    file(INSTALL ${libraries} DESTINATION "${kestrix_bin}")
]])
