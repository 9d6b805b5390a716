#include "cli_run.h"
#include "in_temp_folder.h"
#include "wine.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class Cli : public InTempFolder {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(path()).mkdir(QStringLiteral("Fotos")));
        folder = path(QStringLiteral("Fotos"));
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(QColor(20, 180, 160, 200));
        png = path(QStringLiteral("foto.png"));
        ASSERT_TRUE(picture.save(png));
    }

    QString write(const QString& name, const QByteArray& bytes) {
        return write_bytes(path(name), bytes);
    }

    bool folder_is_untouched() const {
        return QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot);
    }

    QString folder;
    QString png;
};

// The tests' own runner: a program that could not be started is told apart from one that ran.
TEST_F(Cli, ProgramNotStartedIsReportedSo) {
    const QString missing = path(QStringLiteral("no-such-program"));
    const CliRun run = run_program(missing, {});
    EXPECT_EQ(run.exit_code, NOT_RUN);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("could not start ") + missing))
        << run.err.toStdString();
}

TEST_F(Cli, WrongUsageAndHelp) {
    const struct {
        QStringList args;
        int exit_code;
    } rows[] = {
        {{}, 2},
        {{QStringLiteral("frobnicate")}, 2},
        {{QStringLiteral("apply"), QStringLiteral("only-one")}, 2},
        {{QStringLiteral("restore")}, 2},
        {{QStringLiteral("convert"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         2},
        {{QStringLiteral("covers")}, 2},
        {{QStringLiteral("covers"), QStringLiteral("a"), QStringLiteral("b")}, 2},
        {{QStringLiteral("covers"), QStringLiteral("a"), QStringLiteral("--bogus")}, 2},
        {{QStringLiteral("covers"), QStringLiteral("a"), QStringLiteral("--names")}, 2},
        {{QStringLiteral("covers"), QStringLiteral("a"), QStringLiteral("--names"),
          QStringLiteral("capa,,folder")},
         2},
        {{QStringLiteral("restore"), QStringLiteral("--recursive")}, 2},
        {{QStringLiteral("restore"), QStringLiteral("--force"), QStringLiteral("a")}, 2},
        {{QStringLiteral("status")}, 2},
        {{QStringLiteral("--version"), QStringLiteral("a")}, 2},
        {{QStringLiteral("--help")}, 0},
        {{QStringLiteral("-h")}, 0},
    };
    for (const auto& row : rows) {
        const CliRun run = run_cli(row.args);
        EXPECT_EQ(run.exit_code, row.exit_code) << row.args.join(u' ').toStdString();
        const QString& usage = row.exit_code == 0 ? run.out : run.err;
        EXPECT_TRUE(usage.startsWith(u"Uso:")) << usage.toStdString();
    }
}

TEST_F(Cli, ApplyConvertsAndRestoreRemoves) {
    const CliRun applied = run_cli({QStringLiteral("apply"), folder, png});
    ASSERT_EQ(applied.exit_code, 0) << applied.err.toStdString();
    EXPECT_EQ(applied.out,
              QStringLiteral("Ícone aplicado com sucesso em 'Fotos'!") + apply_notes() + u'\n');

    // Read and closed again: Windows refuses to delete a file that is open.
    EXPECT_EQ(QImageReader(folder + QStringLiteral("/folder_icon.ico"), "ico").imageCount(), 6);
    EXPECT_EQ(read_bytes(folder + QStringLiteral("/desktop.ini")).size(), 97);

    const CliRun restored = run_cli({QStringLiteral("restore"), folder});
    ASSERT_EQ(restored.exit_code, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.out, QStringLiteral("Ícone de 'Fotos' restaurado para o padrão!\n"));
    EXPECT_TRUE(folder_is_untouched());
}

// A real icon is installed byte for byte; a picture merely named .ico is converted; a file that
// is no picture at all is refused.
TEST_F(Cli, IcoPictureIsInstalledUnchangedOnlyWhenItIsAnIcon) {
    QImage square(24, 24, QImage::Format_ARGB32);
    square.fill(QColor(200, 30, 30, 255));
    const QString real_icon = path(QStringLiteral("Meu Ícone.ICO"));
    ASSERT_TRUE(square.save(real_icon, "ico"));
    const QString png_named_ico = write(QStringLiteral("foto.ico"), read_bytes(png));
    const struct {
        const char* name;
        QString picture;
        int exit_code;
        int installed_images; // 0: installed unchanged, -1: nothing installed
        const char* message;
    } rows[] = {
        {"real icon", real_icon, 0, 0, ""},
        {"png named .ico", png_named_ico, 0, 6, ""},
        {"text named .ico", write(QStringLiteral("texto.ico"), "any bytes at all"), 1, -1,
         "Erro: Não foi possível ler a imagem 'texto.ico': "},
        {"empty .ico", write(QStringLiteral("vazio.ico"), {}), 1, -1,
         "Erro: Não foi possível ler a imagem 'vazio.ico': "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun run = run_cli({QStringLiteral("apply"), folder, row.picture});
        EXPECT_EQ(run.exit_code, row.exit_code) << run.err.toStdString();
        EXPECT_TRUE(*row.message ? run.err.startsWith(QString::fromUtf8(row.message))
                                 : run.err.isEmpty())
            << run.err.toStdString();
        EXPECT_EQ(run.out.isEmpty(), row.exit_code != 0) << run.out.toStdString();
        const QString installed = folder + QStringLiteral("/folder_icon.ico");
        if (row.installed_images == 0) {
            EXPECT_EQ(read_bytes(installed), read_bytes(row.picture));
        } else if (row.installed_images > 0) {
            EXPECT_EQ(QImageReader(installed, "ico").imageCount(), row.installed_images);
        } else {
            EXPECT_TRUE(folder_is_untouched());
        }
        run_cli({QStringLiteral("restore"), folder});
    }
}

TEST_F(Cli, FailuresExitOneWithTextAndLeaveTheFolderAlone) {
    const QString text_as_png = write(QStringLiteral("nota.png"), "isto não é uma imagem");
    const struct {
        QStringList args;
        QString message;
    } rows[] = {
        {{QStringLiteral("apply"), folder, text_as_png}, QString()},
        {{QStringLiteral("apply"), folder, path(QStringLiteral("sumiu.png"))}, QString()},
        {{QStringLiteral("apply"), path(QStringLiteral("nada")), png},
         QStringLiteral("Erro: Caminho selecionado não é uma pasta válida.\n")},
        {{QStringLiteral("restore"), png},
         QStringLiteral("Erro: Caminho selecionado não é uma pasta válida.\n")},
        {{QStringLiteral("convert"), text_as_png, path(QStringLiteral("saida.ico"))}, QString()},
    };
    for (const auto& row : rows) {
        const CliRun run = run_cli(row.args);
        EXPECT_EQ(run.exit_code, 1) << row.args.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith(u"Erro: ")) << run.err.toStdString();
        if (!row.message.isEmpty()) {
            EXPECT_EQ(run.err, row.message);
        }
    }
    EXPECT_TRUE(folder_is_untouched());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("saida.ico"))));
}

TEST_F(Cli, ConvertWritesSixSizes) {
    const QString out = path(QStringLiteral("saida.ico"));
    const CliRun run = run_cli({QStringLiteral("convert"), png, out});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    QImageReader icon(out, "ico");
    ASSERT_EQ(icon.imageCount(), 6);
    QList<int> sides;
    for (int i = 0; i < icon.imageCount(); ++i) {
        icon.jumpToImage(i);
        sides << icon.read().width();
    }
    EXPECT_EQ(sides, (QList<int>{256, 128, 64, 48, 32, 16}));
}

// Every format the program promises goes through the real program, on every system: the icon's
// largest size is the picture's colour, and apply then restore leaves the folder as it was.
TEST_F(Cli, EveryPromisedFormatBecomesAFolderIcon) {
    const QColor teal(20, 180, 160);
    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(teal);
    // A mark in a corner: Qt for Windows' WebP decoder refuses a lossless picture of one colour.
    QPainter(&picture).fillRect(0, 0, 4, 4, Qt::white);
    // Qt writes no GIF; decoding one is the picture tests' work.
    for (const char* format : {"png", "jpg", "webp", "tiff", "bmp", "svg"}) {
        SCOPED_TRACE(format);
        const QString file = path(QStringLiteral("foto.") + QLatin1String(format));
        if (QByteArray(format) == "svg") {
            write_bytes(file, "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='32'>"
                              "<rect width='48' height='32' fill='#14b4a0'/></svg>");
        } else {
            ASSERT_TRUE(picture.save(file, format, 100));
        }
        const CliRun applied = run_cli({QStringLiteral("apply"), folder, file});
        ASSERT_EQ(applied.exit_code, 0) << applied.err.toStdString();
        const QImage largest(folder + QStringLiteral("/folder_icon.ico"), "ico");
        ASSERT_EQ(largest.size(), QSize(256, 256));
        const QColor centre = largest.pixelColor(128, 128);
        EXPECT_LE(std::abs(centre.red() - teal.red()) + std::abs(centre.green() - teal.green()) +
                      std::abs(centre.blue() - teal.blue()),
                  12)
            << centre.name().toStdString();
        ASSERT_EQ(run_cli({QStringLiteral("restore"), folder}).exit_code, 0);
        EXPECT_TRUE(folder_is_untouched());
    }
}

// A folder whose path passes Windows' old limit of 260 characters works like any other.
TEST_F(Cli, PathsPastTheOldWindowsLimitWork) {
    QString deep = folder;
    while (deep.size() <= 300) {
        deep += QStringLiteral("/pasta com um nome comprido");
    }
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString icon = deep + QStringLiteral("/saida.ico");
    EXPECT_EQ(run_cli({QStringLiteral("convert"), png, icon}).exit_code, 0);
    const CliRun applied = run_cli({QStringLiteral("apply"), deep, icon});
    ASSERT_EQ(applied.exit_code, 0) << applied.err.toStdString();
    EXPECT_EQ(QImageReader(deep + QStringLiteral("/folder_icon.ico"), "ico").imageCount(), 6);
    const CliRun restored = run_cli({QStringLiteral("restore"), deep});
    EXPECT_EQ(restored.exit_code, 0) << restored.err.toStdString();
    EXPECT_FALSE(QFile::exists(deep + QStringLiteral("/desktop.ini")));
}

// What the running Qt SVG does not draw (a clipPath, in every version) is said on standard error;
// the icon is still made.
TEST_F(Cli, SvgWithWhatIsNotDrawnWarnsAndSucceeds) {
    const QByteArray clipped = "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
                               "<clipPath id='c'><rect width='16' height='32'/></clipPath>"
                               "<rect width='32' height='32' fill='red' clip-path='url(#c)'/>"
                               "</svg>";
    const QByteArray plain = "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
                             "<rect width='32' height='32' fill='red'/></svg>";
    const QString warning = QStringLiteral("Aviso: o SVG usa clipPath, que não é desenhado; o "
                                           "ícone pode diferir do original.\n");
    for (const auto& [document, expected] :
         {std::pair{clipped, warning}, std::pair{plain, QString()}}) {
        const QString logo = write(QStringLiteral("logo.svg"), document);
        const CliRun run =
            run_cli({QStringLiteral("convert"), logo, path(QStringLiteral("l.ico"))});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, expected);
    }
}

// A list of fonts takes the first the system has, else its generic family: the serif letters of
// "serif" itself, not the default sans-serif ones.
TEST_F(Cli, SvgFontListFallsBackToItsGenericFamily) {
    const auto icon_with = [this](const QByteArray& family) {
        const QString logo = write(QStringLiteral("letras.svg"),
                                   "<svg xmlns='http://www.w3.org/2000/svg' width='64' "
                                   "height='64'><text x='2' y='50' font-size='48' font-family='" +
                                       family + "'>Ag</text></svg>");
        const QString out = path(QStringLiteral("letras.ico"));
        EXPECT_EQ(run_cli({QStringLiteral("convert"), logo, out}).exit_code, 0);
        return QImageReader(out, "ico").read();
    };
    const QImage serif = icon_with("serif");
    ASSERT_FALSE(serif.isNull());
    EXPECT_EQ(icon_with("Fonte Que Não Existe, serif"), serif);
    // Wine brings too few fonts to tell the generic families apart; Windows has Times New Roman
    // and Arial.
    if (!running_under_wine()) {
        EXPECT_NE(icon_with("sans-serif"), serif);
    }
}

// Letters in an SVG need a graphical application to be drawn; kestrix-cli has one without any
// screen, wherever it runs.
TEST_F(Cli, SvgWithTextConvertsWithoutAScreen) {
    const QString logo = write(QStringLiteral("logo.svg"),
                               "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
                               "<rect width='32' height='32' fill='#14b8a6'/>"
                               "<text x='4' y='24' font-size='20' fill='#ffffff'>Kx</text></svg>");
    const QString out = path(QStringLiteral("logo.ico"));
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const CliRun run = run_cli({QStringLiteral("convert"), logo, out});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    const QImage large = QImageReader(out, "ico").read();
    ASSERT_EQ(large.size(), QSize(256, 256));
    // Some of the white letters lie on the teal ground.
    bool letters = false;
    for (int y = 0; y < large.height() && !letters; ++y) {
        for (int x = 0; x < large.width() && !letters; ++x) {
            letters = qRed(large.pixel(x, y)) > 200;
        }
    }
    EXPECT_TRUE(letters);
}

#ifndef _WIN32
// Names are bytes on Linux: a folder and a picture whose names are not UTF-8 go through as they
// are, and the byte that is not UTF-8 is shown escaped. QProcess would re-encode the arguments, so
// the shell passes them.
TEST_F(Cli, NamesThatAreNotUtf8GoThroughUnchanged) {
    const std::string base = _temp.path().string();
    const std::string odd_folder = base + "/Fotos\xFF";
    const std::string odd_picture = base + "/foto\xFF.png";
    ASSERT_EQ(::mkdir(odd_folder.c_str(), 0700), 0);
    ASSERT_EQ(::link(QFile::encodeName(png).constData(), odd_picture.c_str()), 0);
    const std::string output = base + "/saida.txt";
    const std::string command = std::string(KESTRIX_CLI) + " apply '" + odd_folder + "' '" +
                                odd_picture + "' >'" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    const QByteArray said = read_bytes(QFile::decodeName(QByteArray::fromStdString(output)));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said.toStdString();
    EXPECT_EQ(said, QByteArray("Ícone aplicado com sucesso em 'Fotos\\xff'!\n") +
                        NO_METADATA_SERVICE_NOTE + '\n');
    struct stat installed {};
    EXPECT_EQ(::stat((odd_folder + "/folder_icon.ico").c_str(), &installed), 0);
}
#endif

} // namespace
