#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#ifndef _WIN32
#include <unistd.h>
#endif

// One run of the real kestrix-cli: its exit status and what it wrote. A run that crashed has
// CRASHED; one that could not be started, or did not end in time, NOT_RUN with the reason in err.
struct CliRun {
    int exit_code;
    QString out;
    QString err;
};

inline constexpr int CRASHED = -1;
inline constexpr int NOT_RUN = -2;

// Lines end as the system's text files do: CR LF on Windows, compared here as LF.
inline QString program_text(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
#ifdef _WIN32
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

// In the working folder given, or the test's own; with the environment given, or the test's.
// A program that never ran is no exit 0 with nothing written: a loaded machine can fail a start.
inline CliRun
run_program(const QString& program, const QStringList& args, const QString& working_folder = {},
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setWorkingDirectory(working_folder);
    process.setProcessEnvironment(environment);
    process.start(program, args);
    if (!process.waitForStarted(60000)) {
        return {NOT_RUN,
                {},
                QStringLiteral("could not start %1: %2").arg(program, process.errorString())};
    }
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {NOT_RUN, program_text(process.readAllStandardOutput()),
                QStringLiteral("%1 did not end within 60 s: %2")
                    .arg(program, program_text(process.readAllStandardError()))};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : CRASHED,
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

// A batch's standard error taken apart: the notes it gives each folder it applied on Linux, where
// no metadata service answers in the tests ("Aviso: FOLDER: " and that line), and the rest.
struct BatchErr {
    int desktop_notes = 0;
    QString rest;
};

inline BatchErr split_batch_err(const QString& err) {
    BatchErr split;
    const QString note = QStringLiteral(": ") + QString::fromUtf8(NO_METADATA_SERVICE_NOTE);
    for (const QString& line : err.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("Aviso: ")) && line.endsWith(note)) {
            ++split.desktop_notes;
        } else {
            split.rest += line + u'\n';
        }
    }
    return split;
}

// How many of those notes a batch that applied this many folders gives: none on Windows.
inline int desktop_notes_for(int applied) {
#ifdef _WIN32
    (void)applied;
    return 0;
#else
    return applied;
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
