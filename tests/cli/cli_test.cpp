#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct CliRun {
    int exit_code;
    QString out;
    QString err;
};

CliRun run_cli(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(KESTRIX_CLI), args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("Fotos")));
        folder = temp.filePath(QStringLiteral("Fotos"));
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(QColor(20, 180, 160, 200));
        png = temp.filePath(QStringLiteral("foto.png"));
        ASSERT_TRUE(picture.save(png));
    }

    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(temp.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    bool folder_is_untouched() const {
        return QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot);
    }

    QTemporaryDir temp;
    QString folder;
    QString png;
};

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
    EXPECT_EQ(applied.out, QStringLiteral("Ícone aplicado com sucesso em 'Fotos'!\n"));

    QImageReader icon(folder + QStringLiteral("/folder_icon.ico"), "ico");
    EXPECT_EQ(icon.imageCount(), 6);
    EXPECT_EQ(read_all(folder + QStringLiteral("/desktop.ini")).size(), 97);

    const CliRun restored = run_cli({QStringLiteral("restore"), folder});
    ASSERT_EQ(restored.exit_code, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.out, QStringLiteral("Ícone de 'Fotos' restaurado para o padrão!\n"));
    EXPECT_TRUE(folder_is_untouched());
}

TEST_F(Cli, IcoPictureInAnyCaseIsInstalledUnchanged) {
    const QByteArray not_really_an_icon("any bytes at all");
    const QString ico = write(QStringLiteral("Meu Ícone.ICO"), not_really_an_icon);
    const CliRun run = run_cli({QStringLiteral("apply"), folder, ico});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_EQ(read_all(folder + QStringLiteral("/folder_icon.ico")), not_really_an_icon);
}

TEST_F(Cli, FailuresExitOneWithTextAndLeaveTheFolderAlone) {
    const QString text_as_png = write(QStringLiteral("nota.png"), "isto não é uma imagem");
    const struct {
        QStringList args;
        QString message;
    } rows[] = {
        {{QStringLiteral("apply"), folder, text_as_png}, QString()},
        {{QStringLiteral("apply"), folder, temp.filePath(QStringLiteral("sumiu.png"))}, QString()},
        {{QStringLiteral("apply"), temp.filePath(QStringLiteral("nada")), png},
         QStringLiteral("Erro: Caminho selecionado não é uma pasta válida.\n")},
        {{QStringLiteral("restore"), png},
         QStringLiteral("Erro: Caminho selecionado não é uma pasta válida.\n")},
        {{QStringLiteral("convert"), text_as_png, temp.filePath(QStringLiteral("saida.ico"))},
         QString()},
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
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("saida.ico"))));
}

TEST_F(Cli, ConvertWritesSixSizes) {
    const QString out = temp.filePath(QStringLiteral("saida.ico"));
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

} // namespace
