#include "failure.h"
#include "folder_icon.h"
#include "platform.h"
#include "recording_platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

namespace fs = std::filesystem;
using namespace kestrix::file_attributes;

namespace {

using kestrix::Failure;
using Calls = std::vector<std::string>;

// The calls with each temporary name of ours, random by design, written as <temporary>.
Calls calls_named() {
    static const std::regex TEMPORARY("/\\.kestrix-recorded-[0-9a-f]{16}\\.tmp");
    Calls calls;
    for (const std::string& call : recorded_platform_calls()) {
        calls.push_back(std::regex_replace(call, TEMPORARY, "/<temporary>"));
    }
    return calls;
}

class FolderIconCalls : public ::testing::Test {
protected:
    void SetUp() override {
        recorded_platform_calls().clear();
        refused_replace_name().clear();
    }
    void TearDown() override {
        refused_replace_name().clear();
        forgetful_name().clear();
    }

    std::string at(std::string_view name) const { return (folder.path() / name).generic_string(); }
    std::string folder_text() const { return folder.path().generic_string(); }

    // Names in the folder beyond the given ones: a temporary file left behind shows here.
    std::vector<std::string> other_names(std::initializer_list<std::string_view> known) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                names.push_back(name);
            }
        }
        return names;
    }

    TempFolder folder;
    TempFolder source;
};

// The flags go on the staged files and on the folder before any file takes its name, so a run
// stopped at any moment never leaves our files in place without them.
TEST_F(FolderIconCalls, InstallSetsEveryFlagBeforeReplacingBothFilesThenNotifies) {
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    EXPECT_EQ(calls_named(), (Calls{
                                 "attributes " + at("<temporary>") + " 2",
                                 "attributes " + at("<temporary>") + " 6",
                                 "attributes " + folder_text() + " 5",
                                 "replace " + at("folder_icon.ico"),
                                 "attributes " + at("folder_icon.ico") + " 2",
                                 "replace " + at("desktop.ini"),
                                 "attributes " + at("desktop.ini") + " 6",
                                 "notify " + folder_text(),
                             }));
    EXPECT_EQ(other_names({"folder_icon.ico", "desktop.ini"}), Calls{});
}

// The earlier icon is set aside, so that a desktop.ini that cannot be replaced takes the new icon
// back out; the earlier desktop.ini is cleared just before it is replaced.
TEST_F(FolderIconCalls, ReinstallSetsTheEarlierIconAsideAndClearsTheEarlierDesktopIni) {
    folder.write("folder_icon.ico", "old icon");
    folder.write("desktop.ini", kestrix::DESKTOP_INI_TEXT);
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    EXPECT_EQ(calls_named(), (Calls{
                                 "attributes " + at("<temporary>") + " 2",
                                 "attributes " + at("<temporary>") + " 6",
                                 "attributes " + folder_text() + " 5",
                                 "replace " + at("<temporary>"),
                                 "replace " + at("folder_icon.ico"),
                                 "attributes " + at("folder_icon.ico") + " 2",
                                 "attributes " + at("desktop.ini") + " 128",
                                 "replace " + at("desktop.ini"),
                                 "attributes " + at("desktop.ini") + " 6",
                                 "attributes " + at("<temporary>") + " 128",
                                 "notify " + folder_text(),
                             }));
    EXPECT_EQ(other_names({"folder_icon.ico", "desktop.ini"}), Calls{});
}

// This platform reads no attributes, so the saved copy records that hidden and system were added.
// The folder's own file is moved to the copy's name, not copied, and moved back on restore.
TEST_F(FolderIconCalls, FoldersOwnDesktopIniIsSavedBeforeItIsEdited) {
    folder.write("desktop.ini", "[.ShellClassInfo]\r\nInfoTip=kept by someone\r\n");
    const auto own = fs::status(folder.path() / "desktop.ini");
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    EXPECT_EQ(calls_named(), (Calls{
                                 "attributes " + at("<temporary>") + " 2",
                                 "attributes " + at("<temporary>") + " 6",
                                 "attributes " + folder_text() + " 5",
                                 "replace " + at("folder_icon.ico"),
                                 "attributes " + at("folder_icon.ico") + " 2",
                                 "replace " + at("desktop.ini.kestrix-hs"),
                                 "attributes " + at("desktop.ini.kestrix-hs") + " 6",
                                 "replace " + at("desktop.ini"),
                                 "attributes " + at("desktop.ini") + " 6",
                                 "notify " + folder_text(),
                             }));
    EXPECT_EQ(read_bytes(folder.path() / "desktop.ini.kestrix-hs"),
              "[.ShellClassInfo]\r\nInfoTip=kept by someone\r\n");

    recorded_platform_calls().clear();
    kestrix::reset_folder_icon(folder.path());
    EXPECT_EQ(calls_named(), (Calls{
                                 "replace " + at("<temporary>"),
                                 "attributes " + at("desktop.ini") + " 128",
                                 "replace " + at("desktop.ini"),
                                 "attributes " + at("desktop.ini") + " 128",
                                 "attributes " + at("<temporary>") + " 128",
                                 "attributes " + folder_text() + " 1",
                                 "notify " + folder_text(),
                             }));
    EXPECT_EQ(read_bytes(folder.path() / "desktop.ini"),
              "[.ShellClassInfo]\r\nInfoTip=kept by someone\r\n");
    EXPECT_EQ(fs::status(folder.path() / "desktop.ini").permissions(), own.permissions());
    EXPECT_EQ(other_names({"desktop.ini"}), Calls{});
}

// The icon is first moved aside, so that a restore that fails later can put it back.
TEST_F(FolderIconCalls, RemovalClearsEachFileBeforeDeletingIt) {
    folder.write("folder_icon.ico", "icon");
    folder.write("desktop.ini", kestrix::DESKTOP_INI_TEXT);
    kestrix::reset_folder_icon(folder.path());
    EXPECT_EQ(calls_named(), (Calls{
                                 "replace " + at("<temporary>"),
                                 "attributes " + at("desktop.ini") + " 128",
                                 "attributes " + at("<temporary>") + " 128",
                                 "attributes " + folder_text() + " 16",
                                 "notify " + folder_text(),
                             }));
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(FolderIconCalls, RemovalFromPlainFolderStillResetsAndNotifies) {
    kestrix::reset_folder_icon(folder.path());
    EXPECT_EQ(recorded_platform_calls(), (Calls{
                                             "attributes " + folder_text() + " 16",
                                             "notify " + folder_text(),
                                         }));
}

TEST_F(FolderIconCalls, RefusedInstallTouchesNothing) {
    const auto own_icon = folder.write("folder_icon.ico", "the only copy");
    EXPECT_THROW(kestrix::set_folder_icon(folder.path(), own_icon), Failure);
    EXPECT_THROW(kestrix::set_folder_icon(folder.path() / "missing", own_icon), Failure);
    fs::create_directory(folder.path() / "desktop.ini");
    EXPECT_THROW(kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon")), Failure);
    EXPECT_TRUE(recorded_platform_calls().empty());
}

TEST_F(FolderIconCalls, RefusedReplacementKeepsTheEarlierFileAndLeavesNoTemporaryFile) {
    folder.write("desktop.ini", kestrix::DESKTOP_INI_TEXT);
    refused_replace_name() = "desktop.ini";
    try {
        kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
        ADD_FAILURE() << "a refused replacement was reported as success";
    } catch (const Failure& error) {
        EXPECT_EQ(std::string(error.what()), "Não foi possível gravar '" +
                                                 kestrix::utf8_text(folder.path() / "desktop.ini") +
                                                 "': " + std::strerror(ENOSPC));
    }
    EXPECT_EQ(read_bytes(folder.path() / "desktop.ini"), kestrix::DESKTOP_INI_TEXT);
    EXPECT_EQ(other_names({"folder_icon.ico", "desktop.ini"}), Calls{});
    EXPECT_EQ(recorded_platform_calls().back(), "replace " + at("desktop.ini"));
}

} // namespace

namespace {

// When desktop.ini cannot take its place, the icon that went in first comes back out: the earlier
// icon returns under its name, or the name is left empty when there was none.
TEST_F(FolderIconCalls, RefusedDesktopIniTakesTheNewIconBackOut) {
    const struct {
        const char* earlier_icon; // nullptr: none
    } rows[] = {{"old icon"}, {nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.earlier_icon ? row.earlier_icon : "no earlier icon");
        fs::remove_all(folder.path() / "folder_icon.ico");
        if (row.earlier_icon) {
            folder.write("folder_icon.ico", row.earlier_icon);
        }
        folder.write("desktop.ini", kestrix::DESKTOP_INI_TEXT);
        refused_replace_name() = "desktop.ini";
        EXPECT_THROW(kestrix::set_folder_icon(folder.path(), source.write("x.ico", "new icon")),
                     Failure);
        if (row.earlier_icon) {
            EXPECT_EQ(read_bytes(folder.path() / "folder_icon.ico"), row.earlier_icon);
            EXPECT_EQ(other_names({"folder_icon.ico", "desktop.ini"}), Calls{});
        } else {
            EXPECT_EQ(other_names({"desktop.ini"}), Calls{});
        }
        EXPECT_EQ(read_bytes(folder.path() / "desktop.ini"), kestrix::DESKTOP_INI_TEXT);
    }
}

} // namespace

namespace {

// Every flag written is read back. One that did not stick fails the apply with the reason and
// leaves the folder as it was, its earlier flags put back; only a folder's read-only flag may be
// dropped, as FAT and Wine drop it, since Windows reads desktop.ini in a system folder too.
TEST_F(FolderIconCalls, FlagsThatDoNotStickFailTheApplyAndChangeNothing) {
    const std::string folder_name = folder.path().filename().string();
    const std::string refused =
        ": " +
        kestrix::platform::error_text(std::make_error_code(std::errc::operation_not_supported));
    const struct {
        std::string forgetful;
        std::uint32_t forgotten;
        std::string failure; // empty: the apply succeeds
    } rows[] = {
        {folder_name, FILE_ATTRIBUTE_SYSTEM,
         "Não foi possível definir os atributos da pasta '" + kestrix::utf8_text(folder.path()) +
             "'" + refused + ". Nada foi alterado."},
        {folder_name, FILE_ATTRIBUTE_READONLY, ""},
        {".kestrix-", FILE_ATTRIBUTE_HIDDEN,
         "Não foi possível definir os atributos de '" +
             kestrix::utf8_text(folder.path() / "folder_icon.ico") + "'" + refused},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.forgetful + " " + std::to_string(row.forgotten));
        folder.write("folder_icon.ico", "old icon");
        folder.write("desktop.ini", kestrix::DESKTOP_INI_TEXT);
        forgetful_name() = row.forgetful;
        forgotten_flags() = row.forgotten;
        try {
            kestrix::set_folder_icon(folder.path(), source.write("x.ico", "new icon"));
            EXPECT_EQ(row.failure, "");
        } catch (const Failure& error) {
            EXPECT_EQ(error.what(), row.failure);
        }
        EXPECT_EQ(read_bytes(folder.path() / "folder_icon.ico"),
                  row.failure.empty() ? "new icon" : "old icon");
        EXPECT_EQ(other_names({"folder_icon.ico", "desktop.ini"}), Calls{});
        forgetful_name().clear();
    }
}

} // namespace
