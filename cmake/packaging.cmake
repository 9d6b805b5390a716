# CPack: a Debian package on Linux, a ZIP and an NSIS installer on Windows, all from the install
# rules. `cpack` in a build folder makes them.
set(CPACK_PACKAGE_NAME kestrix)
set(CPACK_PACKAGE_VENDOR Kestrix)
# A neutral placeholder: the project names no maintainer.
set(CPACK_PACKAGE_CONTACT "Kestrix <kestrix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "give a Windows folder a custom icon made from a picture")
# Debian wants the description's lines short; CPack keeps them as they are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Kestrix turns any picture (PNG, JPEG, BMP, ICO, WebP, GIF, TIFF and more)"
    "into a Windows icon with six sizes, from 256 to 16 pixels, and makes it a"
    "folder's icon: it copies the icon into the folder as a hidden"
    "folder_icon.ico and writes the desktop.ini that points the Windows shell at"
    "it, with the attributes Windows needs. Restoring takes both away again. It"
    "works on Windows drives (NTFS, FAT, exFAT) and SMB shares, keeping the"
    "attributes where Windows reads them."
    ""
    "The package holds the window, kestrix, with a menu entry, and kestrix-cli"
    "for scripts, which also applies cover pictures to whole folder trees. Both"
    "speak Brazilian Portuguese."
)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kestrix)
set(CPACK_PACKAGE_EXECUTABLES kestrix Kestrix)
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP NSIS)
    set(CPACK_NSIS_DISPLAY_NAME Kestrix)
    set(CPACK_NSIS_INSTALLED_ICON_NAME "${CMAKE_INSTALL_BINDIR}\\\\kestrix.exe")
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    # The libraries the programs link come from dpkg-shlibdeps. Qt loads its plugins only when
    # the programs run, so no tool can see them: the image formats WebP and TIFF are promised to
    # the user; Qt's own texts in Portuguese are welcome but not needed. The platform plugins come
    # with libqt6gui6 and SVG with libqt6svg6, which the programs link.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()

include(CPack)
