/*
 * Turns a command line into one operation on folders or pictures, and its outcome into an exit
 * status. run_command answers a lone request for help itself and hands everything else to run,
 * which picks a branch by the first argument, sorts the rest with split_arguments and checks the
 * number of paths before the work begins. Wrong usage and failed work both travel up as exceptions
 * and become statuses in run_command, so the functions between return only results. args and paths
 * must run in parallel: options are recognised in the text, operands are taken from paths at the
 * same index.
 */
#include "commands.h"

#include "apply_picture.h"
#include "batch_output.h"
#include "covers.h"
#include "failure.h"
#include "failure_text.h"
#include "ico_file.h"
#include "interruption.h"
#include "left_out_warning.h"
#include "linux_desktops.h"
#include "path_text.h"
#include "picture_file.h"
#include "picture_worker.h"
#include "printable.h"
#include "restore_tree.h"
#include "status.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace kestrix {

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "Uso:\n"
    "  kestrix-cli apply PASTA IMAGEM         aplica a imagem como ícone da pasta\n"
    "  kestrix-cli restore PASTA              devolve à pasta o ícone padrão\n"
    "  kestrix-cli restore --recursive PASTA  devolve o ícone padrão a PASTA e a cada pasta\n"
    "                                         abaixo dela que tenha um ícone do Kestrix\n"
    "  kestrix-cli convert IMAGEM SAIDA.ico   converte a imagem em um ícone de seis tamanhos\n"
    "  kestrix-cli covers PASTA [--force] [--dry-run] [--names LISTA]\n"
    "                                         dá a PASTA e a cada pasta abaixo dela a sua capa\n"
    "                                         como ícone\n"
    "  kestrix-cli status PASTA...            diz que ícone cada pasta tem\n"
    "  kestrix-cli --version                  mostra a versão\n"
    "  kestrix-cli --help                     mostra esta ajuda\n"
    "\n"
    "Um arquivo .ico que seja mesmo um ícone é aplicado sem conversão. Depois de --, todo\n"
    "argumento é um caminho, mesmo que comece por -- (kestrix-cli status -- */).\n"
    "\n"
    "No Linux, apply, restore, covers e status tratam também do ícone que o GNOME Files, o\n"
    "Nemo, o Caja e o Dolphin mostram.\n"
    "  --no-desktop   só o que o Windows lê\n"
    "\n"
    "covers: a capa de uma pasta é o primeiro arquivo que houver entre os nomes folder, cover,\n"
    "poster e front, cada um com .jpg, .jpeg, .png, .webp e .bmp, sem distinguir maiúsculas.\n"
    "  --names LISTA  outros nomes, em ordem, separados por vírgulas (por exemplo capa,folder)\n"
    "  --force        aplica também às pastas cujo ícone já foi feito da capa atual\n"
    "  --dry-run      só lista o que seria aplicado, sem gravar nada\n"
    "\n"
    "Saída: 0 sucesso, 1 alguma falha, 2 uso incorreto.\n";

// A failure of the usage, answered with the usage on standard error.
struct WrongUsage {};

// kestrix-cli's scratch icons, in a private folder of the run in the system's temporary folder.
ScratchIcons cli_scratch_icons() {
    return ScratchIcons(QDir::tempPath(), QStringLiteral("kestrix-cli"));
}

// The work still succeeds; what an SVG left out is said beside it.
void warn_left_out(const QStringList& left_out) {
    if (!left_out.isEmpty()) {
        std::fprintf(stderr, "Aviso: %s\n", left_out_warning(left_out).toUtf8().constData());
    }
}

// The message and each note on a line of its own, every line escaped on its own.
void print_report(const FolderReport& report) {
    print_line(stdout, report.message);
    for (const std::string& note : report.notes) {
        print_line(stdout, note);
    }
}

// left_out is read only after apply_picture returns, so an exception skips the warning and leaves
// the error message alone. The warning goes out here, before run prints the report.
FolderReport apply(const fs::path& folder, const fs::path& picture, LinuxDesktops desktops) {
    ScratchIcons scratch = cli_scratch_icons();
    PictureWorker worker(interrupted);
    QStringList left_out;
    FolderReport report = apply_picture(folder, picture, scratch, worker, desktops, &left_out);
    warn_left_out(left_out);
    return report;
}

// The icon is written only once the worker has made all of it.
std::string convert(const fs::path& picture, const fs::path& icon) {
    QFile file;
    open_picture(file, picture);
    PictureWorker worker(interrupted);
    const IconBytes made = worker.icon(file, picture);
    write_ico_file(icon, made.ico);
    // Comes after the write, so that an exception from it is not preceded by a warning about an
    // icon that was not written.
    warn_left_out(made.left_out);
    return "Ícone gravado em '" + utf8_text(icon) + "'.";
}

// The arguments after the command: its options (each with its value where it takes one) and the
// paths left over. After "--" every argument is a path, so a folder whose name begins with a dash
// can be named.
struct Arguments {
    QStringList options;
    // Null means --names was not given: split_arguments uses that to refuse a second one, and
    // covers to leave the names in CoverOptions as they are.
    QString names;
    std::vector<fs::path> paths;

    LinuxDesktops desktops() const {
        return options.contains(u"--no-desktop") ? LinuxDesktops::LEFT_OUT
                                                 : LinuxDesktops::INCLUDED;
    }
};

// Arguments::desktops() spells the same text itself, so the two have to change together.
const QString NO_DESKTOP = QStringLiteral("--no-desktop");

// Starts at 1 because index 0 is the command. `covers --names capa,folder Filmes` gives options
// {--names}, names "capa,folder" and paths {Filmes}. An option counts only if the command lists it
// in known.
Arguments split_arguments(const QStringList& args, const std::vector<fs::path>& paths,
                          const QStringList& known = {}) {
    Arguments split;
    bool options_ended = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (options_ended) {
            split.paths.push_back(paths[static_cast<std::size_t>(i)]);
        } else if (args[i] == u"--") {
            // The first "--" is dropped; a later one is a path like any other argument.
            options_ended = true;
        } else if (args[i] == u"--names" && known.contains(args[i])) {
            // The increment moves i on to the value, and reaching args.size() means there is none.
            // The value is taken whatever it looks like, so in `--names --force` the list is
            // "--force".
            if (++i == args.size() || !split.names.isNull()) {
                throw WrongUsage();
            }
            split.names = args[i];
            split.options << QStringLiteral("--names");
        } else if (known.contains(args[i])) {
            split.options << args[i];
        } else if (args[i].startsWith(u"--")) {
            // Reached by options the command does not know, such as `status --force`. An argument
            // with a single dash passes this test and becomes a path.
            throw WrongUsage();
        } else {
            split.paths.push_back(paths[static_cast<std::size_t>(i)]);
        }
    }
    return split;
}

// The paths of a command that takes exactly `count` of them and no option.
std::vector<fs::path> only_paths(const QStringList& args, const std::vector<fs::path>& paths,
                                 std::size_t count) {
    // With no known options, anything that begins with two dashes before a "--" is wrong usage.
    Arguments split = split_arguments(args, paths);
    if (split.paths.size() != count) {
        throw WrongUsage();
    }
    // A member of a local variable is not moved from on return by itself; without std::move the
    // vector would be copied.
    return std::move(split.paths);
}

// Order is kept, since it decides which cover wins. "capa, folder" gives capa and folder with the
// space trimmed; split keeps empty parts, so "capa,,folder" or a trailing comma is refused.
QStringList cover_names(const QString& list) {
    QStringList names;
    for (const QString& name : list.split(u',')) {
        if (name.trimmed().isEmpty()) {
            throw WrongUsage();
        }
        names << name.trimmed();
    }
    return names;
}

int covers(const Arguments& arguments) {
    if (arguments.paths.size() != 1) {
        throw WrongUsage();
    }
    CoverOptions options;
    options.force = arguments.options.contains(u"--force");
    options.dry_run = arguments.options.contains(u"--dry-run");
    options.desktops = arguments.desktops();
    if (!arguments.names.isNull()) {
        options.names = cover_names(arguments.names);
    }
    // Made only after the arguments have passed their checks, so wrong usage ends before this
    // point.
    ScratchIcons scratch = cli_scratch_icons();
    PrintedBatch printed;
    return printed.end(apply_covers(arguments.paths[0], options, scratch, printed, interrupted));
}

int run(const QStringList& args, const std::vector<fs::path>& paths) {
    // value(0) gives an empty string when there are no arguments, which matches no command and
    // ends as wrong usage; args[0] would be out of range.
    const QString command = args.value(0);
    if (command == u"apply") {
        const Arguments arguments = split_arguments(args, paths, {NO_DESKTOP});
        if (arguments.paths.size() != 2) {
            throw WrongUsage();
        }
        print_report(apply(arguments.paths[0], arguments.paths[1], arguments.desktops()));
    } else if (command == u"convert") {
        const std::vector<fs::path> operands = only_paths(args, paths, 2);
        print_line(stdout, convert(operands[0], operands[1]));
    } else if (command == u"restore") {
        const Arguments arguments =
            split_arguments(args, paths, {QStringLiteral("--recursive"), NO_DESKTOP});
        if (arguments.paths.size() != 1) {
            throw WrongUsage();
        }
        // The recursive form returns the batch's own status, while the plain one below tells of
        // failure by throwing.
        if (arguments.options.contains(u"--recursive")) {
            PrintedBatch printed;
            return printed.end(
                restore_tree(arguments.paths[0], arguments.desktops(), printed, interrupted));
        }
        print_report(restore_folder(arguments.paths[0], arguments.desktops()));
    } else if (command == u"covers") {
        return covers(split_arguments(args, paths,
                                      {QStringLiteral("--force"), QStringLiteral("--dry-run"),
                                       QStringLiteral("--names"), NO_DESKTOP}));
    } else if (command == u"status") {
        const Arguments arguments = split_arguments(args, paths, {NO_DESKTOP});
        if (arguments.paths.empty()) {
            throw WrongUsage();
        }
        // The status comes from print_status, which gives 1 as soon as one folder has no custom
        // icon, even though nothing was thrown.
        return print_status(arguments.paths, arguments.desktops());
    } else {
        throw WrongUsage();
    }
    // Reached by apply, convert and plain restore, which have succeeded if they did not throw.
    return 0;
}

} // namespace

int run_command(const QStringList& args, const std::vector<fs::path>& paths) {
    // Help counts only when it stands alone: `apply --help` goes through run and is wrong usage,
    // with status 2.
    if (args.size() == 1 && (args[0] == u"--help" || args[0] == u"-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    try {
        return run(args, paths);
    } catch (const WrongUsage&) {
        // WrongUsage does not derive from std::exception, so the handler below would not catch it.
        // The usage goes to standard error here, but to standard output when it was asked for.
        std::fputs(USAGE, stderr);
        return EXIT_USAGE;
    } catch (const std::exception& error) {
        print_line(stderr, "Erro: " + failure_text(error));
        return EXIT_FAILED;
    }
}

} // namespace kestrix
