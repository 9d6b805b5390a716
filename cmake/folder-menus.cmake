# The entries of the file managers' folder menus, as id|option|label: the window on the folder,
# then the two tasks on the folder and every folder inside it. The Windows installer puts them in
# Explorer's Kestrix submenu (cmake/packaging.cmake), dist/ in Dolphin's, Nemo's and GNOME Files'.
set(KESTRIX_FOLDER_MENU
    "personalizar||Personalizar ícone…"
    "capas|--capas |Usar as capas como ícones (esta pasta e as de dentro)"
    "restaurar|--restaurar-tudo |Restaurar o ícone padrão (esta pasta e as de dentro)")
