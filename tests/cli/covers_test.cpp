// The batch commands through the real kestrix-cli: covers over a generated tree, restore
// --recursive, status.

#include "cli_run.h"
#include "failure.h"
#include "path_text.h"
#include "qt_test_files.h"
#include "temp_folder.h"
#include "version.h"

#include <gtest/gtest.h>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// Every file and link below a folder as it is on disk: size, modification time and bytes.
using Snapshot = std::map<fs::path, std::tuple<std::uintmax_t, fs::file_time_type, std::string>>;

Snapshot snapshot(const fs::path& root) {
    Snapshot files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink()) {
            files[entry.path()] = {0, {}, fs::read_symlink(entry.path()).string()};
        } else if (entry.is_regular_file()) {
            files[entry.path()] = {entry.file_size(), entry.last_write_time(),
                                   read_bytes(entry.path())};
        }
    }
    return files;
}

Snapshot without_times(Snapshot files) {
    for (auto& [path, file] : files) {
        std::get<1>(file) = {};
    }
    return files;
}

class Covers : public ::testing::Test {
protected:
    void SetUp() override { root = temp.path() / u8"Música"; }

    // A small picture (or, with a format of nullptr, bytes that are no picture) below the root.
    fs::path picture(const fs::path& name, const char* format = "jpg",
                     QColor colour = QColor(200, 90, 30)) {
        const fs::path file = root / name;
        fs::create_directories(file.parent_path());
        if (format == nullptr) {
            return write_bytes(file, "not a picture");
        }
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(kestrix::to_qstring(file), format));
        return file;
    }

    fs::path folder(const fs::path& name) {
        fs::create_directories(root / name);
        return root / name;
    }

    static QString arg(const fs::path& path) { return kestrix::to_qstring(path); }

    // A folder below the root as the program names it.
    std::string shown(const fs::path& name) const { return kestrix::utf8_text(root / name); }

    // The picture the folder's installed icon was made from, by its largest size's colour.
    static QColor icon_colour(const fs::path& folder) {
        const QImage icon(kestrix::to_qstring(folder / "folder_icon.ico"), "ico");
        return icon.isNull() ? QColor() : icon.pixelColor(icon.width() / 2, icon.height() / 2);
    }

    TempFolder temp;
    fs::path root;
};

// One tree with every kind of folder covers meets; a second run changes nothing, an edited cover
// is applied again and restore --recursive leaves the tree as it was before.
TEST_F(Covers, AppliesEachCoverOnceAndRestoreUndoesIt) {
    picture("Album A/FOLDER.JPG");
    picture("Album B/Cover.png", "png", QColor(20, 40, 220));
    // The name order outranks the extension order.
    picture("Album B/Disco 2/folder.BMP", "bmp", QColor(20, 200, 20));
    picture("Album B/Disco 2/cover.jpg");
    picture("Filme/Extras/Poster.Jpeg");
    picture("Quebrado/folder.jpg", nullptr);
    picture("Sem capa/foto.jpg");
    picture("$Recycle.Bin/folder.jpg");
    folder("Vazia");
    // A link loop, where the system makes links (Wine makes none).
    make_symlink("..", root / "Album A" / "volta", true);
    // A folder's own desktop.ini is kept and comes back on restore; one without our icon is left.
    write_bytes(folder("Album A") / "desktop.ini", "[.ShellClassInfo]\r\nInfoTip=Meu álbum\r\n");
    write_bytes(folder("Outro") / "desktop.ini", "[.ShellClassInfo]\r\nIconResource=x.ico,0\r\n");
    const Snapshot before = snapshot(root);

    const CliRun first = run_cli({QStringLiteral("covers"), arg(root)});
    EXPECT_EQ(first.exit_code, 1) << first.err.toStdString();
    const QString quebrado = QString::fromStdString(
        "Erro: " + shown("Quebrado") + ": Não foi possível ler a imagem 'folder.jpg': ");
    const QStringList lines = first.out.split(u'\n');
    ASSERT_EQ(lines.size(), 7) << first.out.toStdString();
    EXPECT_EQ(lines[0], QString::fromStdString(shown("Album A") + ": ícone aplicado (FOLDER.JPG)"));
    EXPECT_EQ(lines[1], QString::fromStdString(shown("Album B") + ": ícone aplicado (Cover.png)"));
    EXPECT_EQ(lines[2],
              QString::fromStdString(shown("Album B/Disco 2") + ": ícone aplicado (folder.BMP)"));
    EXPECT_EQ(lines[3],
              QString::fromStdString(shown("Filme/Extras") + ": ícone aplicado (Poster.Jpeg)"));
    EXPECT_TRUE(lines[4].startsWith(quebrado)) << lines[4].toStdString();
    EXPECT_EQ(lines[5],
              QStringLiteral("10 pastas: 4 aplicadas, 0 já em dia, 5 sem capa, 1 falhou."));
    // Each folder applied says that GNOME Files will not show it, as an apply does.
    const BatchErr first_err = split_batch_err(first.err);
    EXPECT_EQ(first_err.desktop_notes, desktop_notes_for(4)) << first.err.toStdString();
    EXPECT_TRUE(first_err.rest.startsWith(quebrado)) << first.err.toStdString();
    EXPECT_EQ(first_err.rest.count(u'\n'), 1) << first.err.toStdString();

    EXPECT_EQ(icon_colour(root / "Album B"), QColor(20, 40, 220));
    EXPECT_EQ(icon_colour(root / "Album B/Disco 2"), QColor(20, 200, 20));
    for (const char* untouched : {"Quebrado", "Sem capa", "$Recycle.Bin", "Vazia", "Filme"}) {
        EXPECT_FALSE(fs::exists(root / untouched / "folder_icon.ico")) << untouched;
    }

    const Snapshot applied = snapshot(root);
    const CliRun second = run_cli({QStringLiteral("covers"), arg(root)});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_TRUE(
        second.out.endsWith(u"10 pastas: 0 aplicadas, 4 já em dia, 5 sem capa, 1 falhou.\n"))
        << second.out.toStdString();
    EXPECT_EQ(snapshot(root), applied);

    // A cover written again gets another time, and only its folder is applied again.
    const fs::path edited = picture("Album B/Cover.png", "png", QColor(240, 240, 0));
    fs::last_write_time(edited, fs::last_write_time(edited) + std::chrono::seconds(5));
    Snapshot edited_before = before;
    edited_before[edited] = snapshot(root).at(edited);
    const CliRun third = run_cli({QStringLiteral("covers"), arg(root)});
    EXPECT_TRUE(third.out.startsWith(
        QString::fromStdString(shown("Album B") + ": ícone aplicado (Cover.png)\nErro: ")))
        << third.out.toStdString();
    EXPECT_EQ(icon_colour(root / "Album B"), QColor(240, 240, 0));
    // --force applies every folder with a cover, up to date or not.
    const CliRun forced = run_cli({QStringLiteral("covers"), arg(root), QStringLiteral("--force")});
    EXPECT_TRUE(
        forced.out.endsWith(u"10 pastas: 4 aplicadas, 0 já em dia, 5 sem capa, 1 falhou.\n"))
        << forced.out.toStdString();

    const CliRun restored =
        run_cli({QStringLiteral("restore"), QStringLiteral("--recursive"), arg(root)});
    EXPECT_EQ(restored.exit_code, 0) << restored.err.toStdString();
    EXPECT_TRUE(restored.out.endsWith(u"4 pastas com ícone: 4 restauradas, 0 falharam.\n"))
        << restored.out.toStdString();
    // Without a metadata service the key cannot be reached, and the restore says nothing of it.
    EXPECT_EQ(restored.err, QString());
    // Restore puts a folder's own desktop.ini back byte for byte, not its time.
    EXPECT_EQ(without_times(snapshot(root)), without_times(edited_before));
}

TEST_F(Covers, DryRunWritesNothingAndNamesReplaceTheDefaults) {
    picture("A/capa.png", "png");
    picture("A/folder.jpg");
    picture("B/folder.jpg");
    picture("C/cover.jpg");
    const Snapshot before = snapshot(root);
    const CliRun run = run_cli({QStringLiteral("covers"), QStringLiteral("--dry-run"), arg(root),
                                QStringLiteral("--names"), QStringLiteral("Capa, folder")});
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              shown("A") + ": ícone seria aplicado (capa.png)\n" + shown("B") +
                  ": ícone seria aplicado (folder.jpg)\n"
                  "4 pastas: 2 seriam aplicadas, 0 já em dia, 2 sem capa.\n");
    EXPECT_EQ(snapshot(root), before);
}

#ifndef _WIN32
// Root reads every folder, so the run that must fail to list one goes without the capabilities
// that let it.
TEST_F(Covers, UnreadableFolderIsReportedAndTheWalkGoesOn) {
    picture("A/folder.jpg");
    picture("Trancada/folder.jpg");
    picture("Z/folder.jpg");
    fs::permissions(root / "Trancada", fs::perms::none);
    const QStringList args{QStringLiteral("covers"), arg(root)};
    const CliRun run = run_cli_held_to_permissions(args);
    fs::permissions(root / "Trancada", fs::perms::owner_all);
    EXPECT_EQ(run.exit_code, 1) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), shown("A") + ": ícone aplicado (folder.jpg)\n" +
                                         "Erro: " + shown("Trancada") +
                                         ": Não foi possível ler a pasta: "
                                         "Permissão negada.\n" +
                                         shown("Z") +
                                         ": ícone aplicado (folder.jpg)\n"
                                         "4 pastas: 2 aplicadas, 0 já em dia, 1 sem capa, "
                                         "0 falharam; 1 pasta não pôde ser lida.\n");
    EXPECT_FALSE(fs::exists(root / "Trancada/folder_icon.ico"));
}
#endif

TEST_F(Covers, StatusTellsTheThreeKindsOfFolder) {
    const fs::path ours = picture("Nossa/folder.jpg").parent_path();
    ASSERT_EQ(run_cli({QStringLiteral("covers"), arg(ours)}).exit_code, 0);
    write_bytes(folder("Alheia") / "desktop.ini",
                "[.ShellClassInfo]\r\nIconFile=icone.ico\r\nIconIndex=0\r\n");
    const fs::path plain = folder("Simples");
    const struct {
        QStringList folders;
        int exit_code;
        std::string out;
        std::string err; // what standard error begins with
    } rows[] = {
        {{arg(ours), arg(root / "Alheia")},
         0,
         shown("Nossa") + ": ícone do Kestrix (256, 128, 64, 48, 32, 16 px)\n" + shown("Alheia") +
             ": ícone personalizado por outro programa (icone.ico,0)\n",
         ""},
        // A folder without a custom icon fails the command, so it is told on standard error.
        {{arg(plain), arg(ours)},
         1,
         shown("Nossa") + ": ícone do Kestrix (256, 128, 64, 48, 32, 16 px)\n",
         shown("Simples") + ": sem ícone personalizado\n"},
        {{arg(root / "Nossa/folder.jpg")}, 1, "", "Erro: " + shown("Nossa/folder.jpg") + ": "},
    };
    for (const auto& row : rows) {
        // As Windows reads them.
        const CliRun run = run_cli(
            QStringList{QStringLiteral("status"), QStringLiteral("--no-desktop")} + row.folders);
        EXPECT_EQ(run.exit_code, row.exit_code) << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), row.out);
        EXPECT_TRUE(run.err.toStdString().starts_with(row.err) &&
                    run.err.isEmpty() == row.err.empty())
            << run.err.toStdString();
    }
}

TEST(CliVersion, PrintsTheProjectVersion) {
    const CliRun run = run_cli({QStringLiteral("--version")});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, QStringLiteral("kestrix-cli " KESTRIX_VERSION "\n"));
}

} // namespace
