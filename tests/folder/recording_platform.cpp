// A platform that only writes down what it was asked, for tests of the call order.
#include "recording_platform.h"

#include "platform/platform.h"

std::vector<std::string>& recorded_platform_calls() {
    static std::vector<std::string> calls;
    return calls;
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

std::string error_text(const std::error_code& error) {
    return error.message();
}

} // namespace kestrix::platform
