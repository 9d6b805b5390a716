// One whole apply and restore as the window and kestrix-cli run them: the texts they tell, and
// the scratch icons an apply converts into.

#include "apply_picture.h"
#include "failure.h"
#include "image_to_ico.h"
#include "path_text.h"
#include "scratch_folder.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kestrix::FolderReport;
using kestrix::LinuxDesktops;
using kestrix::ScratchIcons;

// The folders and files in a folder, by name.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(kestrix::utf8_text(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ApplyPicture : public ::testing::Test {
protected:
    void SetUp() override {
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(kestrix::to_qstring(png), "PNG"));
        kestrix::image_to_ico(png, ico);
    }

    FolderReport apply(const fs::path& folder, const fs::path& picture, ScratchIcons& scratch) {
        return kestrix::apply_picture(folder, picture, scratch, worker, LinuxDesktops::LEFT_OUT);
    }

    kestrix::PictureWorker worker;
    TempFolder files;
    TempFolder scratch_parent;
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
        ScratchIcons scratch(kestrix::to_qstring(scratch_parent.path()),
                             QStringLiteral("kestrix-cli"));
        const std::string applied = "Ícone aplicado com sucesso em '" + name + "'!";
        const std::string restored = "Ícone de '" + name + "' restaurado para o padrão!";

        for (const fs::path& picture : {ico, png}) {
            const FolderReport report = apply(folder, picture, scratch);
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

// A real icon needs no scratch folder; a conversion makes it, and an icon in it stays there for
// the next apply to overwrite.
TEST_F(ApplyPicture, ScratchFolderOnlyForAConversion) {
    const fs::path folder = files.path() / "Fotos";
    fs::create_directory(folder);
    ScratchIcons scratch(kestrix::to_qstring(scratch_parent.path()), QStringLiteral("kestrix-cli"));

    apply(folder, ico, scratch);
    EXPECT_TRUE(fs::is_empty(scratch_parent.path()));

    apply(folder, png, scratch);
    apply(folder, png, scratch);
    const std::vector<std::string> made = names_in(scratch_parent.path());
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(names_in(scratch_parent.path() / made[0]), std::vector<std::string>{"icon-0.ico"});
}

// Without a scratch folder the apply that needs one fails with the reason and changes nothing;
// the next one tries again.
TEST_F(ApplyPicture, ScratchFolderThatCannotBeMadeFailsTheConversion) {
    const fs::path folder = files.path() / "Fotos";
    fs::create_directory(folder);
    const fs::path missing = scratch_parent.path() / "sumiu";
    ScratchIcons scratch(kestrix::to_qstring(missing), QStringLiteral("kestrix-cli"));

    try {
        apply(folder, png, scratch);
        ADD_FAILURE() << "applied";
    } catch (const kestrix::Failure& error) {
        const std::string reason =
            "Não foi possível criar uma pasta temporária em '" +
            QDir::toNativeSeparators(kestrix::to_qstring(missing)).toStdString() + "': ";
        EXPECT_EQ(std::string(error.what()).substr(0, reason.size()), reason) << error.what();
    }
    EXPECT_TRUE(fs::is_empty(folder));

    fs::create_directory(missing);
    EXPECT_EQ(apply(folder, png, scratch).message, "Ícone aplicado com sucesso em 'Fotos'!");
}

// Applies running at once each convert into an icon of their own; one that has ended gives its
// icon to the next.
TEST(ScratchIcons, EachIconTakenIsItsOwnUntilItGoes) {
    TempFolder parent;
    ScratchIcons scratch(kestrix::to_qstring(parent.path()), QStringLiteral("kestrix-cli"));
    fs::path first;
    {
        const ScratchIcons::Icon one = scratch.take();
        const ScratchIcons::Icon two = scratch.take();
        EXPECT_NE(one.path(), two.path());
        EXPECT_EQ(one.path().parent_path(), two.path().parent_path());
        first = one.path();
    }
    const ScratchIcons::Icon again = scratch.take();
    EXPECT_EQ(again.path(), first);
}

} // namespace
