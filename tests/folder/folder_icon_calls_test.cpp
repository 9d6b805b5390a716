#include "folder/folder_error.h"
#include "folder/folder_icon.h"
#include "recording_platform.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

using kestrix::FolderError;
using Calls = std::vector<std::string>;

class FolderIconCalls : public ::testing::Test {
protected:
    void SetUp() override { recorded_platform_calls().clear(); }

    std::string at(std::string_view name) const { return (folder.path() / name).generic_string(); }
    std::string folder_text() const { return folder.path().generic_string(); }

    TempFolder folder;
    TempFolder source;
};

TEST_F(FolderIconCalls, InstallSetsAttributesThenNotifies) {
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    EXPECT_EQ(recorded_platform_calls(), (Calls{
                                             "attributes " + at("desktop.ini") + " 6",
                                             "attributes " + at("folder_icon.ico") + " 2",
                                             "attributes " + folder_text() + " 5",
                                             "notify " + folder_text(),
                                         }));
}

TEST_F(FolderIconCalls, ReinstallClearsEarlierFilesBeforeReplacingThem) {
    folder.write("folder_icon.ico", "old icon");
    folder.write("desktop.ini", "[.ShellClassInfo]\r\nInfoTip=kept by someone\r\n");
    kestrix::set_folder_icon(folder.path(), source.write("x.ico", "icon"));
    EXPECT_EQ(recorded_platform_calls(), (Calls{
                                             "attributes " + at("folder_icon.ico") + " 128",
                                             "attributes " + at("desktop.ini") + " 128",
                                             "attributes " + at("desktop.ini") + " 6",
                                             "attributes " + at("folder_icon.ico") + " 2",
                                             "attributes " + folder_text() + " 5",
                                             "notify " + folder_text(),
                                         }));
}

TEST_F(FolderIconCalls, RemovalClearsEachFileBeforeDeletingIt) {
    folder.write("folder_icon.ico", "icon");
    folder.write("desktop.ini", "ini");
    kestrix::reset_folder_icon(folder.path());
    EXPECT_EQ(recorded_platform_calls(), (Calls{
                                             "attributes " + at("desktop.ini") + " 128",
                                             "attributes " + at("folder_icon.ico") + " 128",
                                             "attributes " + folder_text() + " 16",
                                             "notify " + folder_text(),
                                         }));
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
    EXPECT_THROW(kestrix::set_folder_icon(folder.path(), own_icon), FolderError);
    EXPECT_THROW(kestrix::set_folder_icon(folder.path() / "missing", own_icon), FolderError);
    EXPECT_TRUE(recorded_platform_calls().empty());
}

} // namespace
