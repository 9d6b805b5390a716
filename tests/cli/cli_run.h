#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#ifndef _WIN32
#include <unistd.h>
#endif

// One run of the real kestrix-cli: its exit status (-1 when it crashed) and what it wrote.
struct CliRun {
    int exit_code;
    QString out;
    QString err;
};

// Lines end as the system's text files do: CR LF on Windows, compared here as LF.
inline QString program_text(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
#ifdef _WIN32
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

// In the working folder given, or the test's own; with the environment given, or the test's.
inline CliRun
run_program(const QString& program, const QStringList& args, const QString& working_folder = {},
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setWorkingDirectory(working_folder);
    process.setProcessEnvironment(environment);
    process.start(program, args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            program_text(process.readAllStandardOutput()),
            program_text(process.readAllStandardError())};
}

// The line an apply adds on Linux where no GVfs metadata service answers, as in the tests, which
// keep GLib to its plain file access.
inline constexpr const char* NO_METADATA_SERVICE_NOTE =
    "GNOME Files, Nemo e Caja não vão mostrar o ícone: nenhum serviço de metadados do GVfs "
    "(gvfsd-metadata) responde nesta sessão";

// What an apply's message gains in the tests: that line on Linux, nothing on Windows.
inline QString apply_notes() {
#ifdef _WIN32
    return {};
#else
    return u'\n' + QString::fromUtf8(NO_METADATA_SERVICE_NOTE);
#endif
}

inline CliRun run_cli(const QStringList& args, const QString& working_folder = {}) {
    return run_program(QStringLiteral(KESTRIX_CLI), args, working_folder);
}

#ifndef _WIN32
// kestrix-cli held to permissions as any user is: as root, without the powers that pass them, so
// that a folder closed to everyone stays closed to it too.
inline CliRun run_cli_held_to_permissions(const QStringList& args) {
    if (::geteuid() != 0) {
        return run_cli(args);
    }
    return run_program(QStringLiteral("setpriv"),
                       QStringList{QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                                   QStringLiteral(KESTRIX_CLI)} +
                           args);
}
#endif
