// The whole program in a desktop session of its own (with_metadata_service.sh): what GNOME
// Files, Nemo and Caja read read back with `gio info`, what Dolphin reads with kreadconfig5.

#include "cli_run.h"
#include "kde_reads.h"
#include "temp_folder.h"

#include <QImage>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Takes the path's bytes as UTF-8, which holds for the names these tests create on Linux.
QString arg(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The folder's metadata::custom-icon as GIO's own tool reads it; empty when it is not set.
std::string custom_icon(const fs::path& folder) {
    // Asking for this one attribute keeps the others out of the output that is searched below.
    const CliRun run =
        run_program(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                            QStringLiteral("metadata::custom-icon"), arg(folder)});
    // Thrown rather than returned as empty, since the callers read an empty string as "no icon
    // set" and some of them expect exactly that.
    if (run.exit_code != 0) {
        throw std::runtime_error("gio info failed: " + run.err.toStdString());
    }
    const QString key = QStringLiteral("metadata::custom-icon: ");
    const qsizetype at = run.out.indexOf(key);
    return at < 0 ? std::string() : run.out.mid(at + key.size()).section(u'\n', 0, 0).toStdString();
}

class DesktopSession : public ::testing::Test {
protected:
    // Must stay the first member: the paths and the URI below are built from it, and members are
    // initialised in the order they are declared.
    TempFolder temp;
    fs::path folder = temp.path() / "Fotos de Férias";
    // Kept beside the folder, not in it, so that the folder starts empty and a restore can be
    // checked by its being empty again.
    fs::path picture = temp.path() / "foto.png";
    // Worked out by hand: the space and the two bytes of é escaped.
    std::string uri =
        "file://" + temp.path().string() + "/Fotos%20de%20F%C3%A9rias/folder_icon.ico";

    void SetUp() override {
        fs::create_directories(folder);
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(arg(picture)));
    }
};

// Follows one icon through apply, status and restore. After the apply, gio and KDE's reader look
// at the result independently, so the program's own status is not the sole witness.
TEST_F(DesktopSession, ApplyShowsTheIconEverywhereAndRestoreTakesItAway) {
    const CliRun applied = run_cli({QStringLiteral("apply"), arg(folder), arg(picture)});
    ASSERT_EQ(applied.exit_code, 0) << applied.err.toStdString();
    EXPECT_EQ(applied.out.toStdString(), "Ícone aplicado com sucesso em 'Fotos de Férias'!\n");
    EXPECT_EQ(custom_icon(folder), uri);
    // KDE gets a path relative to the folder, while GIO gets a full URI. The line end comes from
    // the reading tool's output.
    EXPECT_EQ(kde_reads(folder / ".directory", "Desktop Entry", "Icon"), "./folder_icon.ico\n");

    const CliRun status = run_cli({QStringLiteral("status"), arg(folder)});
    EXPECT_EQ(status.exit_code, 0) << status.err.toStdString();
    EXPECT_EQ(status.out.toStdString(),
              folder.string() + ": ícone do Kestrix (256, 128, 64, 48, 32, 16 px); GNOME Files, "
                                "Nemo e Caja: sim; Dolphin: sim\n");

    const CliRun restored = run_cli({QStringLiteral("restore"), arg(folder)});
    EXPECT_EQ(restored.exit_code, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.out.toStdString(), "Ícone de 'Fotos de Férias' restaurado para o padrão!\n");
    EXPECT_EQ(custom_icon(folder), "");
    // The folder was empty before the apply, so the icon, desktop.ini and .directory must all be
    // gone.
    EXPECT_TRUE(fs::is_empty(folder));
}

// Losing the GIO part must cost no more than a note after the success line: the exit code stays 0
// and the other files are written.
TEST_F(DesktopSession, WhereTheMetadataCannotBeSetTheApplyStillSucceeds) {
    // A bus with GVfs's daemon but without its metadata service.
    const fs::path services = temp.path() / "services";
    // The bus started from this configuration looks for services in this directory alone. With one
    // service file in it, nothing can start org.gtk.vfs.Metadata.
    fs::create_directories(services);
    // Needs GVfs installed on the machine; where the file is missing, the copy throws and the test
    // fails.
    fs::copy_file("/usr/share/dbus-1/services/org.gtk.vfs.Daemon.service",
                  services / "org.gtk.vfs.Daemon.service");
    const fs::path config = temp.write(
        "session.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>\n"
        "<auth>EXTERNAL</auth><servicedir>" +
            services.string() +
            "</servicedir>\n"
            // The policy of Debian's own session bus.
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // The program comes first because env and dbus-run-session each take a whole command line
    // after their own options.
    const QStringList apply{QStringLiteral(KESTRIX_CLI), QStringLiteral("apply"), arg(folder),
                            arg(picture)};
    const struct {
        const char* name;
        QString program;
        QStringList args;
        std::string note_start;
        // Empty where there is nothing more to look for, as each text contains the empty string.
        std::string note_names; // what the note also says
    } rows[] = {
        {"no session bus", QStringLiteral("env"),
         QStringList{QStringLiteral("-u"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS")} + apply,
         NO_METADATA_SERVICE_NOTE, ""},
        {"no metadata service", QStringLiteral("dbus-run-session"),
         QStringList{QStringLiteral("--config-file=") + arg(config), QStringLiteral("--")} + apply,
         "GNOME Files, Nemo e Caja não vão mostrar o ícone: ", "org.gtk.vfs.Metadata"},
    };
    // The folder is not restored between rows, so the second apply works on one that already has
    // the icon and must report the same success.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The changed environment or bus belongs to the child alone. custom_icon below still asks
        // this test's own session, where the metadata can be read.
        const CliRun run = run_program(row.program, row.args);
        ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
        const QStringList lines = run.out.split(u'\n');
        // Two lines make three parts, because the line end after the second leaves an empty string
        // behind it.
        ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
        EXPECT_EQ(lines[0].toStdString(), "Ícone aplicado com sucesso em 'Fotos de Férias'!");
        EXPECT_TRUE(lines[1].toStdString().starts_with(row.note_start)) << lines[1].toStdString();
        EXPECT_TRUE(lines[1].contains(QString::fromStdString(row.note_names)));
        EXPECT_EQ(custom_icon(folder), "");
        // Windows and Dolphin have it all the same.
        EXPECT_EQ(read_bytes(folder / "desktop.ini").size(), 97U);
        EXPECT_EQ(kde_reads(folder / ".directory", "Desktop Entry", "Icon"), "./folder_icon.ico\n");
    }
}

// The option must leave out both Linux parts, the metadata and .directory, while the success
// message stays the same.
TEST_F(DesktopSession, NoDesktopLeavesTheLinuxFileManagersAlone) {
    const CliRun applied = run_cli(
        {QStringLiteral("apply"), QStringLiteral("--no-desktop"), arg(folder), arg(picture)});
    ASSERT_EQ(applied.exit_code, 0) << applied.err.toStdString();
    EXPECT_EQ(applied.out.toStdString(), "Ícone aplicado com sucesso em 'Fotos de Férias'!\n");
    EXPECT_EQ(custom_icon(folder), "");
    EXPECT_FALSE(fs::exists(folder / ".directory"));

    // With --no-desktop, status stops after the sizes. Without it, the same folder gets "não" for
    // both parts, and that is still exit code 0.
    const std::string line = folder.string() + ": ícone do Kestrix (256, 128, 64, 48, 32, 16 px)";
    const struct {
        QStringList args;
        std::string out;
    } rows[] = {
        {{QStringLiteral("status"), QStringLiteral("--no-desktop"), arg(folder)}, line + "\n"},
        {{QStringLiteral("status"), arg(folder)},
         line + "; GNOME Files, Nemo e Caja: não; Dolphin: não\n"},
    };
    for (const auto& row : rows) {
        const CliRun run = run_cli(row.args);
        EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), row.out);
    }
}

TEST_F(DesktopSession, RestoreLeavesAnIconTheUserChoseSince) {
    ASSERT_EQ(run_cli({QStringLiteral("apply"), arg(folder), arg(picture)}).exit_code, 0);
    // Stands for a user choosing another icon in a file manager after the apply, which overwrites
    // our URI in the same attribute.
    const CliRun chosen =
        run_program(QStringLiteral("gio"),
                    {QStringLiteral("set"), arg(folder), QStringLiteral("metadata::custom-icon"),
                     QStringLiteral("file:///usr/share/pixmaps/debian-logo.png")});
    ASSERT_EQ(chosen.exit_code, 0) << chosen.err.toStdString();

    EXPECT_EQ(run_cli({QStringLiteral("restore"), arg(folder)}).exit_code, 0);
    // A restore that cleared the attribute without looking at its value would lose the user's
    // choice here.
    EXPECT_EQ(custom_icon(folder), "file:///usr/share/pixmaps/debian-logo.png");
}

// Up to date means the Linux file managers show the icon too: a covers after one that left them
// out, or could not reach GIO, or was killed between the two parts (which leaves what --no-desktop
// leaves), finishes them without converting again, and status agrees at each step.
TEST_F(DesktopSession, CoversFinishesWhatAnEarlierRunLeftOfTheLinuxPart) {
    const fs::path album = temp.path() / "Álbum";
    fs::create_directories(album);
    fs::copy_file(picture, album / "folder.png");
    // Á is the two bytes C3 81 in UTF-8, each escaped on its own.
    const std::string album_uri = "file://" + temp.path().string() + "/%C3%81lbum/folder_icon.ico";
    const QStringList covers{QStringLiteral(KESTRIX_CLI), QStringLiteral("covers"), arg(album)};
    // Ends just before the first answer, so that a row's status or the final "sim; Dolphin: sim"
    // completes it.
    const std::string status_line =
        album.string() + ": ícone do Kestrix (256, 128, 64, 48, 32, 16 px); GNOME Files, Nemo e "
                         "Caja: ";
    const struct {
        const char* name;
        QString program;
        QStringList args;
        // The two rows differ in .directory: --no-desktop skips it, while a run without a bus
        // still writes it and misses the metadata alone.
        std::string status; // what status says after it, before the next covers
    } rows[] = {
        {"--no-desktop",
         QStringLiteral(KESTRIX_CLI),
         {QStringLiteral("covers"), QStringLiteral("--no-desktop"), arg(album)},
         "não; Dolphin: não"},
        {"no metadata service", QStringLiteral("env"),
         QStringList{QStringLiteral("-u"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS")} + covers,
         "não; Dolphin: sim"},
    };
    // A row leaves the Linux part unfinished, checks that status admits it, lets a plain covers
    // finish it, and then checks that one more covers finds nothing to do.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun first = run_program(row.program, row.args);
        ASSERT_EQ(first.exit_code, 0) << first.err.toStdString();
        // Kept to compare after the next covers, which must not change the icon file.
        const std::string icon_bytes = read_bytes(album / "folder_icon.ico");
        const CliRun before = run_cli({QStringLiteral("status"), arg(album)});
        EXPECT_EQ(before.out.toStdString(), status_line + row.status + "\n");

        const CliRun next = run_cli({QStringLiteral("covers"), arg(album)});
        EXPECT_EQ(next.exit_code, 0) << next.err.toStdString();
        // The folder counts as applied, not as up to date, though the Linux part is all that was
        // done. This line's own wording is what tells it from a full apply.
        EXPECT_EQ(next.out.toStdString(),
                  album.string() +
                      ": ícone aplicado nos gerenciadores de arquivos do Linux (folder.png)\n"
                      "1 pasta: 1 aplicada, 0 já em dia, 0 sem capa, 0 falharam.\n");
        EXPECT_EQ(custom_icon(album), album_uri);
        EXPECT_EQ(kde_reads(album / ".directory", "Desktop Entry", "Icon"), "./folder_icon.ico\n");
        // Converting the same picture again might give equal bytes, so this check adds to the
        // message above and does not replace it.
        EXPECT_EQ(read_bytes(album / "folder_icon.ico"), icon_bytes);
        const CliRun after = run_cli({QStringLiteral("status"), arg(album)});
        EXPECT_EQ(after.out.toStdString(), status_line + "sim; Dolphin: sim\n");

        // An up-to-date folder gets no line of its own, just its place in the summary.
        const CliRun again = run_cli({QStringLiteral("covers"), arg(album)});
        EXPECT_EQ(again.out.toStdString(),
                  "1 pasta: 0 aplicadas, 1 já em dia, 0 sem capa, 0 falharam.\n");
        // Gives the next row an album without our icon; otherwise its first run would find the
        // work of this one already there.
        ASSERT_EQ(run_cli({QStringLiteral("restore"), arg(album)}).exit_code, 0);
    }
}

// B holds no picture and merely leads to C, so both commands must walk through a folder without a
// cover to reach one below it.
TEST_F(DesktopSession, CoversAndRecursiveRestoreReachEveryFolder) {
    const fs::path root = temp.path() / "Música";
    for (const char* album : {"A", "B/C"}) {
        fs::create_directories(root / album);
        fs::copy_file(picture, root / album / "folder.png");
    }
    const CliRun covers = run_cli({QStringLiteral("covers"), arg(root)});
    ASSERT_EQ(covers.exit_code, 0) << covers.err.toStdString();
    for (const char* album : {"A", "B/C"}) {
        // ú becomes %C3%BA, while the slash in B/C separates folders and stays as it is.
        EXPECT_EQ(custom_icon(root / album),
                  "file://" + temp.path().string() + "/M%C3%BAsica/" + album + "/folder_icon.ico");
        EXPECT_EQ(kde_reads(root / album / ".directory", "Desktop Entry", "Icon"),
                  "./folder_icon.ico\n");
    }

    // One call from the root must undo both albums, in the metadata as well as on disk.
    const CliRun restored =
        run_cli({QStringLiteral("restore"), QStringLiteral("--recursive"), arg(root)});
    ASSERT_EQ(restored.exit_code, 0) << restored.err.toStdString();
    for (const char* album : {"A", "B/C"}) {
        EXPECT_EQ(custom_icon(root / album), "");
        // Neither album had a .directory before covers ran, so the whole file must go, not just
        // its Icon line.
        EXPECT_FALSE(fs::exists(root / album / ".directory"));
    }
}

} // namespace
