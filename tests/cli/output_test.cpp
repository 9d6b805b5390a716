// What kestrix-cli prints, whatever the names it meets: one line per result, no control character
// on any output, options ended by "--", and no English line of a library.

#include "cli_run.h"
#include "in_temp_folder.h"
#include "picture_bytes.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

namespace {

class Output : public InTempFolder {
protected:
    QString picture(const QString& name, int side = 40) {
        QDir(path()).mkpath(QFileInfo(path(name)).path());
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(QColor(200, 90, 30));
        EXPECT_TRUE(image.save(path(name), "png"));
        return path(name);
    }

    // A PNG cut in the middle of its pixel data.
    static QByteArray cut_png() {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(QColor(10, 120, 240, 200));
        const QByteArray bytes = encoded(image, "png");
        EXPECT_FALSE(bytes.isEmpty());
        return bytes.left(bytes.size() / 2);
    }

    // Bytes a terminal would act on: every control character but the line feed.
    static bool has_control(const QByteArray& bytes) {
        return std::any_of(bytes.begin(), bytes.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && byte != '\n') || byte == 0x7F;
        });
    }
};

// Windows names hold no control character, and Windows has no script(1) terminal.
#ifndef _WIN32
// Names that would forge an "Erro:" line, a summary or a terminal command are printed escaped, each
// result on one line, on standard output and standard error alike.
TEST_F(Output, NamesCannotForgeLinesOrReachTheTerminal) {
    const QString root = path(QStringLiteral("raiz"));
    picture(QStringLiteral("raiz/nl\nErro: falso: motivo inventado/cover.png"));
    picture(QStringLiteral("raiz/sumário\n9 pastas: 9 aplicadas/folder.png"));
    picture(QStringLiteral("raiz/tela\x1b[2J\x1b]0;título\x07/folder.png"));
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("quebrada\tcapa\r")));
    write_bytes(path(QStringLiteral("raiz/quebrada\tcapa\r/folder.png")), "nada");

    QProcess process;
    process.start(QStringLiteral(KESTRIX_CLI), {QStringLiteral("covers"), root});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_FALSE(has_control(out)) << out.toStdString();
    EXPECT_FALSE(has_control(err)) << err.toStdString();

    const QString base = root + u'/';
    const QStringList lines = QString::fromUtf8(out).split(u'\n');
    ASSERT_EQ(lines.size(), 6) << out.toStdString();
    EXPECT_EQ(lines[0],
              base +
                  QStringLiteral("nl\\nErro: falso: motivo inventado: ícone aplicado (cover.png)"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Erro: ") + base +
                                    QStringLiteral("quebrada\\tcapa\\r: ")))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], base + QStringLiteral(
                                   "sumário\\n9 pastas: 9 aplicadas: ícone aplicado (folder.png)"));
    EXPECT_EQ(lines[3], base + QStringLiteral(
                                   "tela\\x1b[2J\\x1b]0;título\\x07: ícone aplicado (folder.png)"));
    EXPECT_EQ(lines[4],
              QStringLiteral("5 pastas: 3 aplicadas, 0 já em dia, 1 sem capa, 1 falhou."));
    EXPECT_EQ(lines[5], QString());
    const BatchErr split = split_batch_err(QString::fromUtf8(err));
    EXPECT_EQ(split.desktop_notes, 3) << err.toStdString();
    EXPECT_EQ(split.rest.count(u'\n'), 1) << err.toStdString();
    EXPECT_TRUE(split.rest.startsWith(QStringLiteral("Erro: ") + base +
                                      QStringLiteral("quebrada\\tcapa\\r: ")))
        << err.toStdString();

    const CliRun status = run_cli({QStringLiteral("status"), base + QStringLiteral("nl\nErro: x")});
    EXPECT_EQ(status.err,
              QStringLiteral("Erro: ") + base + QStringLiteral("nl\\nErro: x: não é uma pasta.\n"));
}

// On a terminal the progress line shows the folder being converted: escaped too.
TEST_F(Output, ProgressLineOnATerminalCarriesNoControlCharacter) {
    const QString root = path(QStringLiteral("raiz"));
    for (int i = 0; i < 6; ++i) {
        picture(QStringLiteral("raiz/%1 \x1b]0;x\x07 \x1b[2J/folder.png").arg(i), 600);
    }
    // script gives the program a terminal and copies what it writes there: its carriage returns
    // and the terminal's own before each line feed are the only control characters expected.
    QProcess process;
    process.start(QStringLiteral("script"),
                  {QStringLiteral("-qec"), QStringLiteral(KESTRIX_CLI " covers '%1'").arg(root),
                   QStringLiteral("/dev/null")});
    if (!process.waitForStarted()) {
        GTEST_SKIP() << "script (util-linux) is not installed";
    }
    ASSERT_TRUE(process.waitForFinished(120000));
    QByteArray shown = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains("7 pastas: 6 aplicadas, 0 já em dia, 1 sem capa, 0 falharam."))
        << shown.toStdString();
    shown.replace('\r', "");
    EXPECT_FALSE(has_control(shown)) << shown.toStdString();
}
#endif

// "--" ends the options: what follows is a path even when it begins with "--".
TEST_F(Output, DoubleDashEndsTheOptions) {
    ASSERT_TRUE(QDir(path()).mkdir(QStringLiteral("--force")));
    const QString png = picture(QStringLiteral("capa.png"));
    const struct {
        QStringList args;
        int exit_code;
        QString out;
    } rows[] = {
        {{QStringLiteral("status"), QStringLiteral("--force")}, 2, {}},
        // A folder without a custom icon is told on standard error.
        {{QStringLiteral("status"), QStringLiteral("--"), QStringLiteral("--force")}, 1, {}},
        {{QStringLiteral("apply"), QStringLiteral("--force"), png}, 2, {}},
        {{QStringLiteral("apply"), QStringLiteral("--"), QStringLiteral("--force"), png},
         0,
         QStringLiteral("Ícone aplicado com sucesso em '--force'!") + apply_notes() + u'\n'},
        {{QStringLiteral("status"), QStringLiteral("--no-desktop"), QStringLiteral("--"),
          QStringLiteral("--force")},
         0,
         QStringLiteral("--force: ícone do Kestrix (256, 128, 64, 48, 32, 16 px)\n")},
        {{QStringLiteral("restore"), QStringLiteral("--"), QStringLiteral("--force")},
         0,
         QStringLiteral("Ícone de '--force' restaurado para o padrão!\n")},
        {{QStringLiteral("convert"), QStringLiteral("--"), png, QStringLiteral("--saida.ico")},
         0,
         QStringLiteral("Ícone gravado em '--saida.ico'.\n")},
        {{QStringLiteral("apply"), QStringLiteral("--"), QStringLiteral("--force")}, 2, {}},
        {{QStringLiteral("status"), QStringLiteral("--")}, 2, {}},
    };
    for (const auto& row : rows) {
        const CliRun run = run_cli(row.args, path());
        EXPECT_EQ(run.exit_code, row.exit_code) << row.args.join(u' ').toStdString();
        EXPECT_EQ(run.out, row.out) << row.args.join(u' ').toStdString();
    }
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("--saida.ico"))));
}

// libpng's English "libpng error: Read Error" for a picture that ends early never reaches
// standard error: an SVG embedding one converts quietly, a PNG file is refused in Portuguese.
TEST_F(Output, LibraryLinesStayOffStandardError) {
    const QByteArray cut = cut_png();
    const QString svg = write_bytes(
        path(QStringLiteral("embutida.svg")),
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "width='64' height='64'><image width='64' height='64' xlink:href='data:image/png;base64," +
            cut.toBase64() + "'/></svg>");
    const QString png = write_bytes(path(QStringLiteral("cortada.png")), cut);
    const QString icon = path(QStringLiteral("saida.ico"));

    const CliRun from_svg = run_cli({QStringLiteral("convert"), svg, icon});
    EXPECT_EQ(from_svg.exit_code, 0) << from_svg.err.toStdString();
    EXPECT_EQ(from_svg.err, QString());

    const CliRun from_png = run_cli({QStringLiteral("convert"), png, icon});
    EXPECT_EQ(from_png.exit_code, 1);
    EXPECT_TRUE(from_png.err.startsWith(
        QStringLiteral("Erro: Não foi possível ler a imagem 'cortada.png': ")))
        << from_png.err.toStdString();
    EXPECT_EQ(from_png.err.count(u'\n'), 1) << from_png.err.toStdString();
}

} // namespace
