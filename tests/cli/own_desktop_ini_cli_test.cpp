// status and restore --recursive through the real kestrix-cli on folders whose desktop.ini is
// their own: read as Windows reads it, and never taken for ours because of a stray saved copy.

#include "cli_run.h"
#include "failure.h"
#include "path_text.h"
#include "qt_test_files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every file below a folder with its bytes.
std::map<fs::path, std::string> files_below(const fs::path& folder) {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files[entry.path()] =
            entry.is_symlink() ? fs::read_symlink(entry.path()).string() : read_bytes(entry.path());
    }
    return files;
}

class CliOwnDesktopIni : public ::testing::Test {
protected:
    void SetUp() override { root = temp.path(); }

    fs::path write(const fs::path& name, const std::string& bytes) const {
        fs::create_directories((root / name).parent_path());
        return write_bytes(root / name, bytes);
    }

    static QString arg(const fs::path& path) { return kestrix::to_qstring(path); }

    // A path below the root as the program names it.
    std::string shown(const fs::path& name) const { return kestrix::utf8_text(root / name); }

    TempFolder temp;
    fs::path root;
};

TEST_F(CliOwnDesktopIni, RestoreRecursiveTakesOnlyFoldersProvablyOurs) {
    const std::string mine =
        "[.ShellClassInfo]\r\nIconResource=folder_icon.ico,0\r\nInfoTip=minha\r\n";
    // Never ours: its own icon and desktop.ini, and a stray copy carried along with the folder.
    write("Alheia/folder_icon.ico", "the user's icon");
    write("Alheia/desktop.ini", mine);
    write("Alheia/desktop.ini.kestrix", "[.ShellClassInfo]\r\nInfoTip=plantada\r\n");
    // Ours once: the file was edited since, so the copy is stale.
    write("Velha/folder_icon.ico", "icon");
    write("Velha/desktop.ini", mine);
    write("Velha/desktop.ini.kestrix-hs", "[.ShellClassInfo]\r\nInfoTip=antes\r\n");
    // Ours: our edit of the copy is exactly the file.
    write("Nossa/folder_icon.ico", "icon");
    write("Nossa/desktop.ini", mine);
    write("Nossa/desktop.ini.kestrix-hs", "[.ShellClassInfo]\r\nInfoTip=minha\r\n");
    const auto others = files_below(root / "Alheia");
    const auto stale = files_below(root / "Velha");

    // As Windows reads them.
    const CliRun status = run_cli({QStringLiteral("status"), QStringLiteral("--no-desktop"),
                                   arg(root / "Alheia"), arg(root / "Velha"), arg(root / "Nossa")});
    EXPECT_EQ(status.exit_code, 0) << status.err.toStdString();
    EXPECT_EQ(status.out.toStdString(),
              shown("Alheia") + ": ícone personalizado por outro programa (folder_icon.ico,0)\n" +
                  shown("Velha") +
                  ": ícone personalizado por outro programa (folder_icon.ico,0)\n" +
                  shown("Nossa") + ": ícone do Kestrix (ilegível)\n");

    const CliRun restored =
        run_cli({QStringLiteral("restore"), QStringLiteral("--recursive"), arg(root)});
    EXPECT_EQ(restored.exit_code, 0) << restored.err.toStdString();
    EXPECT_TRUE(restored.out.endsWith(u"1 pasta com ícone: 1 restaurada, 0 falharam.\n"))
        << restored.out.toStdString();
    EXPECT_EQ(files_below(root / "Alheia"), others);
    EXPECT_EQ(files_below(root / "Velha"), stale);
    EXPECT_EQ(files_below(root / "Nossa"),
              (std::map<fs::path, std::string>{
                  {root / "Nossa/desktop.ini", "[.ShellClassInfo]\r\nInfoTip=minha\r\n"}}));
}

TEST_F(CliOwnDesktopIni, StatusNamesTheIconWindowsWouldUse) {
    const struct {
        const char* folder;
        const char* file;
        std::string bytes;
        int exit_code;
        std::string out;
        std::string err;
    } rows[] = {
        // The mark is no part of the header, and the first section is the one read.
        {"Marca", "desktop.ini",
         "\xEF\xBB\xBF[.ShellClassInfo]\r\nIconResource=a.ico,0\r\n[.ShellClassInfo]\r\n"
         "IconResource=b.ico,0\r\n",
         0, ": ícone personalizado por outro programa (a.ico,0)\n", ""},
        // An 8-bit value is printed as UTF-8: 0xCD is Í in Windows-1252.
        {"Antiga", "Desktop.ini",
         "[.ShellClassInfo]\r\nICONFILE=\xCD"
         "cone.ico\r\n",
         0, ": ícone personalizado por outro programa (Ícone.ico,0)\n", ""},
        {"Enorme", "desktop.ini", "", 1, "",
         "Erro: " + shown("Enorme") + ": '" + shown("Enorme/desktop.ini") +
             "' tem mais de 1 MiB: grande demais para ser um desktop.ini.\n"},
        {"Simples", "desktop.ini", "[ViewState]\r\nMode=4\r\n", 1, "",
         shown("Simples") + ": sem ícone personalizado\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        const fs::path file = write(fs::path(row.folder) / row.file, row.bytes);
        if (row.bytes.empty()) {
            fs::resize_file(file, std::uintmax_t(1) << 30); // sparse: no disk space taken
        }
        const CliRun run = run_cli({QStringLiteral("status"), arg(root / row.folder)});
        EXPECT_EQ(run.exit_code, row.exit_code);
        EXPECT_EQ(run.out.toStdString(), row.out.empty() ? "" : shown(row.folder) + row.out);
        EXPECT_EQ(run.err.toStdString(), row.err);
    }
}

#ifndef _WIN32
// Names are bytes on Linux: QProcess would re-encode the argument, so the shell passes it.
TEST_F(CliOwnDesktopIni, StatusReadsOurIconInAFolderWhoseNameIsNotUtf8) {
    const fs::path picture = root / "foto.png";
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    const std::string odd = root.string() + "/Fotos\xFF";
    ASSERT_TRUE(fs::create_directory(odd));
    const fs::path output = root / "saida.txt";
    const std::string cli = KESTRIX_CLI;
    const std::string command = cli + " apply '" + odd + "' '" + picture.string() + "' && " + cli +
                                " status '" + odd + "' >'" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_bytes(output);
    // The byte that is not UTF-8 is shown escaped; Dolphin reads the .directory of such a folder
    // too.
    EXPECT_EQ(read_bytes(output), root.string() +
                                      "/Fotos\\xff: ícone do Kestrix (256, 128, 64, 48, "
                                      "32, 16 px); GNOME Files, Nemo e Caja: não se "
                                      "sabe, nenhum serviço de metadados responde; "
                                      "Dolphin: sim\n");
}
#endif

} // namespace
