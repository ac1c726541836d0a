/*
 * Checks how setting.ini is read and written, and how its [Build] section becomes the addresses
 * and key files the service code uses. The fixture makes a temporary folder the app folder, so the
 * reading and writing functions find the file there without being given a path. LoadBuildSettings
 * only returns a set of values; the page addresses follow it once ApplyBuildSettings has made it
 * current.
 */
#include "core/service/settings.h"

#include "core/common/app_paths.h"
#include "core/net/http_url.h"
#include "core/service/build_settings.h"
#include "core/service/endpoints.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

namespace ombrix::service {
namespace {

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { common::SetAppFolder(dir.folder()); }
    // Declared before the folder, so it is destroyed after it.
    test::ScopedProcessSettings settings_;
    test::TempDir dir;
};

TEST_F(SettingsTest, MissingFileGivesDefaults)
{
    EXPECT_EQ(ReadSettingText(kInformationSection, "version", "", kVersionCapacity), "");
    EXPECT_EQ(ReadSettingText(kInformationSection, "ipver", "", kVersionCapacity), "");
    EXPECT_EQ(ReadSettingInt(kInformationSection, "shortcut", 0), 0);
}

TEST_F(SettingsTest, TextIsCutAndNumbersAreLeadingDigits)
{
    dir.Write("setting.ini",
              "[Information]\nversion=" + std::string(40, 'v') + "\nshortcut=1x\nipver=abcdef\n");
    // The capacity counts a closing null, as in a C buffer: 31 characters remain here, three with
    // capacity 4, and none with capacity 0.
    EXPECT_EQ(ReadSettingText(kInformationSection, "version", "", kVersionCapacity),
              std::string(31, 'v'));
    EXPECT_EQ(ReadSettingText(kInformationSection, "ipver", "", 4), "abc");
    EXPECT_EQ(ReadSettingText(kInformationSection, "ipver", "", 0), "");
    EXPECT_EQ(ReadSettingInt(kInformationSection, "shortcut", 0), 1);
    // The default is for a missing key only. A value that is there but has no leading digit reads
    // as 0, as "abc" does below, even though the default is 7.
    EXPECT_EQ(ReadSettingInt(kInformationSection, "missing", 7), 7);

    ASSERT_TRUE(WriteSettingText(kInformationSection, "shortcut", "abc"));
    EXPECT_EQ(ReadSettingInt(kInformationSection, "shortcut", 7), 0);
    ASSERT_TRUE(WriteSettingText(kInformationSection, "ipver", "珀汐"));
    EXPECT_EQ(ReadSettingText(kInformationSection, "ipver", "", kVersionCapacity), "珀汐");
    // Writing one key keeps the others: version is still there after two writes.
    EXPECT_EQ(ReadSettingText(kInformationSection, "version", "", kVersionCapacity).size(), 31u);
}

TEST_F(SettingsTest, PagesFollowTheServiceBase)
{
    EXPECT_EQ(CurrentBuildSettings().cipherPassPhrase, "korbelitmaz");
    // The base needs its closing "/", since page names are appended directly. HelpPage is a full
    // address, and the "=" in its query belongs to the value.
    dir.Write(
        "setting.ini",
        "[Build]\nServiceBase=http://127.0.0.1:8080/newip/\nHelpPage=http://h/jszx.asp?SortID=3\n");
    ApplyBuildSettings(LoadBuildSettings(SettingsFilePath()));
    EXPECT_EQ(ServerListUrl(), "http://127.0.0.1:8080/newip/srv_list2.asp");
    EXPECT_EQ(net::SplitUrl(ServerListUrl()).objectPath, "/newip/srv_list2.asp");
    EXPECT_EQ(VersionMarkerUrl(), "http://127.0.0.1:8080/newip/IsUpdateIp.html");
    EXPECT_EQ(AccountCheckUrl(), "http://127.0.0.1:8080/newip/Checktheuseridentity.asp");
    EXPECT_EQ(UpdaterUrl(), "http://127.0.0.1:8080/newip/update.exe");
    EXPECT_EQ(UpdaterSignatureUrl(), "http://127.0.0.1:8080/newip/update.exe.sig");
    EXPECT_EQ(CurrentBuildSettings().helpPage, "http://h/jszx.asp?SortID=3");
    // Keys the file does not name keep their compiled defaults.
    EXPECT_EQ(RegisterPageUrl(), DefaultBuildSettings().registerPage);
    EXPECT_EQ(CurrentBuildSettings().cipherPassPhrase, "korbelitmaz");
}

TEST_F(SettingsTest, UpdaterTrustAnchorsAreEmptyUnlessConfigured)
{
    EXPECT_EQ(DefaultBuildSettings().updateDigest, "");
    EXPECT_EQ(DefaultBuildSettings().updateSigner, "");
    // The path is made absolute while loading, so later users of the setting need not know which
    // file it came from.
    dir.Write("setting.ini", "[Build]\nUpdateDigest=00ff\nUpdateSigner=keys/signer.pem\n");
    const BuildSettings loaded = LoadBuildSettings(SettingsFilePath());
    EXPECT_EQ(loaded.updateDigest, "00ff");
    // A relative key file is taken below the folder of the file that names it.
    EXPECT_EQ(loaded.updateSigner, (dir.path() / "keys/signer.pem").string());
    // Write replaces the whole file, so the digest from above is gone. An absolute path stays as
    // it is, and TlsCaFile follows the same rule as UpdateSigner.
    dir.Write("setting.ini", "[Build]\nUpdateSigner=/etc/k.pem\nTlsCaFile=ca.pem\n");
    EXPECT_EQ(LoadBuildSettings(SettingsFilePath()).updateSigner, "/etc/k.pem");
    EXPECT_EQ(LoadBuildSettings(SettingsFilePath()).tlsCaFile, (dir.path() / "ca.pem").string());
}

// A huge sparse setting.ini is never read whole: its values read as missing, and it is not
// rewritten from the part that was read.
TEST_F(SettingsTest, HugeSparseSettingsFileReadsAsMissingKeys)
{
    const auto file = dir.Write("setting.ini", "");
    // Growing the file with truncate leaves a hole, so 3 GiB take up almost no disk space. The
    // shift is done in off_t because 3 << 30 does not fit a 32-bit int.
    ASSERT_EQ(::truncate(file.c_str(), off_t{3} << 30), 0);
    // The default "none" tells a missing key from one with an empty value.
    EXPECT_EQ(ReadSettingText(kInformationSection, "version", "none", kVersionCapacity), "none");
    EXPECT_EQ(ReadSettingInt(kInformationSection, "shortcut", 7), 7);
    EXPECT_EQ(LoadBuildSettings(file).serviceBase, DefaultBuildSettings().serviceBase);
    // The write must fail and leave the size unchanged; writing back only what was read would cut
    // the file.
    EXPECT_FALSE(WriteSettingText(kInformationSection, "shortcut", "1"));
    EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t{3} << 30);
}

}  // namespace
}  // namespace ombrix::service
