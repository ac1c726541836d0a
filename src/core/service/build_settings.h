#pragma once
// Settings of the build: where the service and the operator's pages are, the pass phrase of the
// saved-password cipher, the code page of the service's texts and the updater's trust anchor.
// Each has a compiled default and may be overridden in setting.ini, section "Build".

#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::service {

struct BuildSettings
{
    std::string serviceBase;
    std::string registerPage;
    std::string passwordHelpPage;
    std::string homePage;
    std::string rechargePage;
    std::string purchasePage;
    std::string helpPage;
    std::string aboutLinkPage;
    std::string aboutLinkText;
    std::string addressLookupPage;
    std::string newsPage;
    std::string cipherPassPhrase;
    std::string codePage;
    std::string updateDigest;
    std::string updateSigner;
    std::string tlsCaFile;
};

BuildSettings DefaultBuildSettings();

// The defaults with every key of section "Build" of the settings file's bytes applied. The files
// `UpdateSigner` and `TlsCaFile` name, where relative, are taken below `folder` (the installed
// program's folder) and come out absolute.
BuildSettings ParseBuildSettings(std::string_view settingsBytes,
                                 const std::filesystem::path& folder);

// ParseBuildSettings of the file (its first kProfileFileCap bytes), relative to its own folder.
BuildSettings LoadBuildSettings(const std::filesystem::path& settingsFile);

// The process-wide settings; start-up sets them once, before any worker thread exists, and
// applies the code page and the HTTP options that they carry. Read as a copy.
void ApplyBuildSettings(const BuildSettings& settings);
BuildSettings CurrentBuildSettings();

}  // namespace ombrix::service
