#include "ico_file.h"

#include "failure.h"
#include "path_text.h"
#include "platform.h"
#include "system_reason.h"

#include <QDir>

#include <system_error>

namespace kestrix {

namespace {

Failure write_error(const std::filesystem::path& path, const QString& reason) {
    return Failure(QStringLiteral("Não foi possível gravar o ícone '%1': %2")
                       .arg(QDir::toNativeSeparators(to_qstring(path)), reason)
                       .toStdString());
}

} // namespace

void write_ico_file(const std::filesystem::path& path, const QByteArray& bytes) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw write_error(path, system_reason(std::make_error_code(std::errc::is_a_directory)));
    }
    // A new file beside the destination, opened exclusively and never through a link, then put
    // in its place through the folder's handle: a link at the destination, made at any moment,
    // is replaced and never written through.
    const std::filesystem::path parent =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const platform::FolderHandle folder = platform::open_folder(parent, error);
    if (!folder.is_open()) {
        throw write_error(path, system_reason(error));
    }
    const std::filesystem::path staged = platform::write_temporary_file(
        folder, std::string_view(bytes.constData(), bytes.size()), std::nullopt, error);
    if (error) {
        throw write_error(path, system_reason(error));
    }
    // Hidden where the system hides a new file of ours; the icon is the user's.
    const std::optional<std::uint32_t> attributes = platform::file_attributes(folder, staged);
    if (attributes && (*attributes & file_attributes::FILE_ATTRIBUTE_HIDDEN)) {
        (void)platform::set_file_attributes(folder, staged, file_attributes::FILE_ATTRIBUTE_NORMAL);
    }
    if ((error = platform::replace_file(folder, staged, path.filename()))) {
        (void)platform::remove_file(folder, staged);
        throw write_error(path, system_reason(error));
    }
}

} // namespace kestrix
