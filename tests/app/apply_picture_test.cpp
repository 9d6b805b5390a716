// One whole apply and restore as the window and kestrix-cli run them: the texts they tell.

#include "apply_picture.h"
#include "image_to_ico.h"
#include "path_text.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <QImage>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using kestrix::FolderReport;
using kestrix::LinuxDesktops;

class ApplyPicture : public ::testing::Test {
protected:
    void SetUp() override {
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(kestrix::to_qstring(png), "PNG"));
        kestrix::image_to_ico(png, ico);
    }

    FolderReport apply(const fs::path& folder, const fs::path& picture) {
        return kestrix::apply_picture(folder, picture, files.path() / "scratch.ico",
                                      LinuxDesktops::LEFT_OUT);
    }

    TempFolder files;
    const fs::path png = files.path() / "foto.png";
    const fs::path ico = files.path() / "Ícone.ico";
};

TEST_F(ApplyPicture, TellsTheFolderByTheNameItShows) {
    const struct {
        fs::path folder;
        std::string name;
    } rows[] = {
        {files.path() / "Fotos", "Fotos"},
        {files.path() / u8"Fotos de férias ✓ 日本" / "", "Fotos de férias ✓ 日本"},
    };
    for (const auto& [folder, name] : rows) {
        SCOPED_TRACE(name);
        fs::create_directory(folder);
        const std::string applied = "Ícone aplicado com sucesso em '" + name + "'!";
        const std::string restored = "Ícone de '" + name + "' restaurado para o padrão!";

        for (const fs::path& picture : {ico, png}) {
            const FolderReport report = apply(folder, picture);
            EXPECT_EQ(report.message, applied);
            EXPECT_EQ(report.text(), applied);
        }
        // Also for a folder without our icon.
        for (int restore = 0; restore < 2; ++restore) {
            EXPECT_EQ(kestrix::restore_folder(folder, LinuxDesktops::LEFT_OUT).text(), restored);
        }
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

} // namespace
