// A platform that writes down what it was asked, for tests of the call order. Files are written
// and replaced for real, so the folder code sees what it made.
#include "recording_platform.h"

#include "platform.h"
#include "test_files.h"

std::vector<std::string>& recorded_platform_calls() {
    static std::vector<std::string> calls;
    return calls;
}

std::string& refused_replace_name() {
    static std::string name;
    return name;
}

namespace kestrix::platform {

void set_file_attributes(const std::filesystem::path& path, std::uint32_t attributes) {
    recorded_platform_calls().push_back("attributes " + path.generic_string() + " " +
                                        std::to_string(attributes));
}

std::optional<std::uint32_t> file_attributes(const std::filesystem::path&) {
    return std::nullopt;
}

bool keeps_file_attributes(const std::filesystem::path&) {
    return true;
}

void notify_folder_changed(const std::filesystem::path& folder) {
    recorded_platform_calls().push_back("notify " + folder.generic_string());
}

std::error_code write_new_file(const std::filesystem::path& file, std::string_view bytes) {
    write_bytes(file, bytes);
    return {};
}

std::error_code replace_file(const std::filesystem::path& source,
                             const std::filesystem::path& target) {
    recorded_platform_calls().push_back("replace " + target.generic_string());
    if (target.filename() == refused_replace_name()) {
        return std::make_error_code(std::errc::no_space_on_device);
    }
    std::error_code error;
    std::filesystem::rename(source, target, error);
    return error;
}

std::error_code remove_file(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(file, error);
    return error;
}

std::string error_text(const std::error_code& error) {
    return error.message();
}

std::vector<std::filesystem::path> command_line_arguments(int, char*[]) {
    return {};
}

std::optional<std::string> native_error_text(const std::error_code&) {
    return std::nullopt;
}

} // namespace kestrix::platform
