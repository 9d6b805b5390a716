/*
 * Turns an exception into the sentence shown to the user by testing its dynamic type case by case,
 * and ends in a general sentence for types it does not know.
 */
#include "failure_text.h"

#include "failure.h"
#include "platform.h"

#include <filesystem>
#include <new>
#include <system_error>

namespace kestrix {

std::string failure_text(const std::exception& error) {
    if (dynamic_cast<const Failure*>(&error) != nullptr) {
        return error.what();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return "Não há memória suficiente para concluir a operação.";
    }
    // filesystem_error derives from system_error, so it has to be tested first or the path would
    // be lost from the message.
    if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return "Falha ao usar '" + utf8_text(file->path1()) +
               "': " + platform::error_text(file->code()) + ".";
    }
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return "Falha do sistema: " + platform::error_text(system->code()) + ".";
    }
    return "Ocorreu um erro inesperado.";
}

} // namespace kestrix
