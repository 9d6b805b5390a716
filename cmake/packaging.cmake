# CPack: a Debian package on Linux, a ZIP and an NSIS installer on Windows, all from the install
# rules. `cpack` in a build folder makes them.
# Values reach the generators as written here (NSIS needs its backslashes).
set(CPACK_VERBATIM_VARIABLES ON)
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
    set(CPACK_SYSTEM_NAME win64)
    # NSIS: per machine under Program Files, the 64-bit installer stub (Windows' own 64-bit view of
    # the registry and Program Files; Debian's NSIS ships it), a Start-menu entry for the window.
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set(CPACK_NSIS_PACKAGE_NAME Kestrix)
    set(CPACK_NSIS_DISPLAY_NAME Kestrix)
    set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
    set(CPACK_NSIS_INSTALLED_ICON_NAME kestrix.exe)
    set(CPACK_NSIS_MUI_ICON ${window_icon})
    set(CPACK_NSIS_MUI_UNIICON ${window_icon})
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    # Explorer's menu on a folder and on a folder's background: a "Kestrix" submenu made of static
    # verbs (MUIVerb, an empty SubCommands and the entries under the verb's own shell key), so no
    # shell extension is loaded. Explorer lists the entries in the order of their keys' names,
    # numbered here from cmake/folder-menus.cmake. NSIS writes non-ASCII text as ${U+…}. A key left
    # by an older version goes first: its default value would name the submenu.
    set(entries "")
    set(position 0)
    foreach(entry IN LISTS KESTRIX_FOLDER_MENU)
        string(REPLACE "|" ";" entry "${entry}")
        list(GET entry 0 id)
        list(GET entry 1 option)
        list(GET entry 2 text)
        math(EXPR position "${position} + 1")
        foreach(letter "í|00ED" "ã|00E3" "…|2026")
            string(REPLACE "|" ";" letter "${letter}")
            list(GET letter 0 glyph)
            list(GET letter 1 code)
            string(REPLACE "${glyph}" "\${U+${code}}" text "${text}")
        endforeach()
        if(text MATCHES "[^ -~]")
            message(FATAL_ERROR "the folder menu's '${text}' holds a letter NSIS is not given")
        endif()
        list(APPEND entries "${position}${id}|${option}|${text}")
    endforeach()
    set(install_menu "")
    set(uninstall_menu "")
    # On a folder Explorer passes the folder as %1; on a folder's background, the folder shown as %V.
    foreach(place "Directory|%1" "Directory\\Background|%V")
        string(REPLACE "|" ";" place "${place}")
        list(GET place 0 class)
        list(GET place 1 folder)
        set(menu "Software\\Classes\\${class}\\shell\\Kestrix")
        list(APPEND install_menu
            "DeleteRegKey HKLM '${menu}'"
            "WriteRegStr HKLM '${menu}' 'MUIVerb' 'Kestrix'"
            "WriteRegStr HKLM '${menu}' 'SubCommands' ''"
            "WriteRegStr HKLM '${menu}' 'Icon' '$INSTDIR\\kestrix.exe,0'")
        foreach(entry IN LISTS entries)
            string(REPLACE "|" ";" entry "${entry}")
            list(GET entry 0 verb)
            list(GET entry 1 option)
            list(GET entry 2 text)
            list(APPEND install_menu
                "WriteRegStr HKLM '${menu}\\shell\\${verb}' 'MUIVerb' '${text}'"
                "WriteRegStr HKLM '${menu}\\shell\\${verb}\\command' '' '\"$INSTDIR\\kestrix.exe\" ${option}\"${folder}\"'")
        endforeach()
        list(APPEND uninstall_menu "DeleteRegKey HKLM '${menu}'")
    endforeach()
    list(JOIN install_menu "\n" CPACK_NSIS_EXTRA_INSTALL_COMMANDS)
    list(JOIN uninstall_menu "\n" CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS)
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
