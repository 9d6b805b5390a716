#include "scratch_folder.h"

#include "failure.h"
#include "left_scratch.h"
#include "path_text.h"
#include "platform.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace kestrix {

namespace {

// A run's own: program, the process tag (the machine with its set of process numbers, then the
// process), then what QTemporaryDir put in place of XXXXXX.
const QRegularExpression
    RUN_FOLDER(QStringLiteral("^kestrix(?:-cli)?-([0-9a-f]{8}-[0-9]+)-[A-Za-z0-9]{6}$"));
// What a run puts there: its scratch icons, and the files they are written through.
const QRegularExpression SCRATCH_ICON(QStringLiteral("^icon-[0-9]+\\.ico$"));

bool own_file(const QString& name) {
    return SCRATCH_ICON.match(name).hasMatch() || platform::temporary_tag(to_path(name));
}

// Only a folder whose name says that its run ran on this machine, among these processes, and is
// gone; one named otherwise may be a live run's elsewhere or the user's own.
bool left_behind(const QString& name) {
    const QRegularExpressionMatch run = RUN_FOLDER.match(name);
    return run.hasMatch() && platform::process_ended(run.captured(1).toStdString());
}

} // namespace

std::unique_ptr<QTemporaryDir> make_scratch_folder(const QString& parent, const QString& program) {
    remove_left_scratch_folders(parent);
    auto scratch = std::make_unique<QTemporaryDir>(
        QDir(parent).filePath(QStringLiteral("%1-%2-XXXXXX")
                                  .arg(program, QString::fromStdString(platform::process_tag()))));
    if (!scratch->isValid()) {
        throw Failure("Não foi possível criar uma pasta temporária em '" +
                      QDir::toNativeSeparators(parent).toStdString() +
                      "': " + scratch->errorString().toStdString());
    }
    return scratch;
}

void remove_left_scratch_folders(const QString& parent) {
    const QStringList names = QDir(parent).entryList(
        {QStringLiteral("kestrix-*")}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (left_behind(name)) {
            remove_private_folder(parent, name, own_file);
        }
    }
}

ScratchIcons::ScratchIcons(QString parent, QString program)
    : _parent(std::move(parent)), _program(std::move(program)) {}

ScratchIcons::~ScratchIcons() = default;

void ScratchIcons::prepare() {
    const std::lock_guard lock(_mutex);
    _prepare();
}

void ScratchIcons::_prepare() {
    if (!_folder) {
        _folder = make_scratch_folder(_parent, _program);
    }
}

ScratchIcons::Icon ScratchIcons::take() {
    const std::lock_guard lock(_mutex);
    _prepare();
    const auto free = std::find(_taken.begin(), _taken.end(), false);
    const auto index = static_cast<std::size_t>(free - _taken.begin());
    if (free == _taken.end()) {
        _taken.push_back(true);
    } else {
        *free = true;
    }
    return Icon(*this, index, to_path(_folder->filePath(QStringLiteral("icon-%1.ico").arg(index))));
}

ScratchIcons::Icon::Icon(ScratchIcons& owner, std::size_t index, std::filesystem::path path)
    : _owner(owner), _index(index), _path(std::move(path)) {}

ScratchIcons::Icon::~Icon() {
    const std::lock_guard lock(_owner._mutex);
    _owner._taken[_index] = false;
}

} // namespace kestrix
