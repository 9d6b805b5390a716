// Tags for this process among those of every machine that may share a folder, the same on every
// system: the machine's fingerprint, a dash, the process number.
#include "platform.h"
#include "process_identity.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <type_traits>

namespace kestrix::platform {

namespace {

// FNV-1a: a short fingerprint, not a secret.
template <typename Char> std::uint32_t fingerprint(std::basic_string_view<Char> text) {
    std::uint32_t hash = 2166136261U;
    for (const Char c : text) {
        hash = (hash ^ static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c))) *
               16777619U;
    }
    return hash;
}

// The machine as eight hexadecimal digits.
std::string machine_tag() {
    const std::filesystem::path::string_type identity = machine_identity();
    std::array<char, 9> hex{};
    std::snprintf(hex.data(), hex.size(), "%08x",
                  fingerprint(std::basic_string_view(identity.data(), identity.size())));
    return hex.data();
}

} // namespace

std::string process_tag() {
    return machine_tag() + "-" + std::to_string(current_process());
}

bool process_ended(std::string_view tag) {
    static const std::string MACHINE = machine_tag();
    if (!tag.starts_with(MACHINE + "-")) {
        return false;
    }
    const std::string_view number = tag.substr(MACHINE.size() + 1);
    std::uint64_t id = 0;
    const auto [end, parsed] = std::from_chars(number.data(), number.data() + number.size(), id);
    return parsed == std::errc{} && end == number.data() + number.size() && process_gone(id);
}

} // namespace kestrix::platform
