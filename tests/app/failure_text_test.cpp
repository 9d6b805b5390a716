/*
 * Checks the words failure_text gives for each kind of exception: our own Failure passes
 * unchanged, system errors keep only their reason and path, and the rest get a fixed sentence.
 */
#include "failure.h"
#include "failure_text.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

using kestrix::failure_text;

namespace {

// What a person reads never is a library's own English text.
TEST(FailureText, OnlyOurOwnTextsPassThrough) {
    const std::error_code no_space(ENOSPC, std::generic_category());
    // Taken from the platform code because the wording of the reason can differ between systems.
    const std::string reason = kestrix::platform::error_text(no_space);
    EXPECT_EQ(failure_text(kestrix::Failure("Caminho selecionado não é uma pasta válida.")),
              "Caminho selecionado não é uma pasta válida.");
    EXPECT_EQ(failure_text(std::bad_alloc()),
              "Não há memória suficiente para concluir a operação.");
    // A filesystem_error is also a system_error, so it has to be recognised as the narrower type
    // for its path to be named.
    EXPECT_EQ(failure_text(std::filesystem::filesystem_error("copy_file", "/tmp/a.ico", no_space)),
              "Falha ao usar '" + kestrix::utf8_text("/tmp/a.ico") + "': " + reason + ".");
    EXPECT_EQ(failure_text(std::system_error(no_space, "write")),
              "Falha do sistema: " + reason + ".");
    EXPECT_EQ(failure_text(std::length_error("basic_string::_M_create")),
              "Ocorreu um erro inesperado.");
}

} // namespace
