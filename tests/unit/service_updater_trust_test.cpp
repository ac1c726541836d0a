/*
 * Covers the decisions around a downloaded updater: which setting vouches for it, whether to
 * download at all, and whether the file passes. ChooseUpdaterAnchor and ChooseUpdatePath look only
 * at which settings are present and whether the folder is read-only. DigestMatches and
 * SignatureMatches then compare the bytes of the file with the configured digest or with a
 * signature and key file, and answer false for malformed input as well as for a mismatch.
 * SignerKeyPath says where a configured key file is looked for.
 */
#include "core/service/updater_trust.h"
#include "core/service/download_updater.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::service {
namespace {

// Turns pairs of hexadecimal digits into bytes, so the 128 digits of a signature give 64 bytes. An
// odd last digit is dropped, and a pair that does not start with a hexadecimal digit makes
// std::stoi throw. The copy into std::string is needed because std::stoi takes no string_view.
std::string Bytes(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Ed25519 test vectors 1 and 2 of RFC 8032, the keys as PEM public keys.
const std::string kKey1 =
    "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n"
    "-----END PUBLIC KEY-----\n";
const std::string kMessage1;
const std::string kSignature1 = Bytes(
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
    "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
const std::string kKey2 =
    "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEAPUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=\n"
    "-----END PUBLIC KEY-----\n";
const std::string kMessage2 = "\x72";
const std::string kSignature2 = Bytes(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
// A P-256 key: readable, but not a key the updater may be signed with.
const std::string kEcKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEiwhJxUiD8FpUuOi3eYHwJnPKT3PX\n"
    "DxREiytzJAJKzfqq1sm2loOOgkQ7MKBAWffNVnm+QIcjCkvq15X01lVJcw==\n"
    "-----END PUBLIC KEY-----\n";

// SHA-256 of the three bytes "abc", in lower case; the digest cases below are built by changing
// this text.
constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(UpdaterTrust, DigestSettingWinsOverSigner)
{
    struct Case
    {
        const char* digest;
        const char* signer;
        UpdaterAnchor anchor;
    };
    // Only the presence of a setting counts here, not its form: "ab" is far too short for a
    // SHA-256 digest and still wins over the signer. A mistyped digest therefore makes the check
    // fail and does not fall back to the signature.
    const Case cases[] = {
        {"", "", UpdaterAnchor::None},
        {"ab", "", UpdaterAnchor::Digest},
        {"", "k.pem", UpdaterAnchor::Signer},
        {"ab", "k.pem", UpdaterAnchor::Digest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseUpdaterAnchor(c.digest, c.signer), c.anchor) << c.digest << c.signer;
}

// Only a download that can be checked, into a folder of the user's own, is made.
TEST(UpdaterTrust, UpdateOfferIsDownloadedOnlyWhereItCanBeCheckedAndReplaced)
{
    struct Case
    {
        const char* digest;
        const char* signer;
        bool readOnly;
        UpdatePath path;
    };
    // Download needs both a digest or signer and a writable folder. If either is lacking, the
    // update is left to the package manager.
    const Case cases[] = {
        {"", "", false, UpdatePath::PackageManager},
        {"", "", true, UpdatePath::PackageManager},
        {"", "k.pem", false, UpdatePath::Download},
        {"", "k.pem", true, UpdatePath::PackageManager},
        {"ab", "", false, UpdatePath::Download},
        {"ab", "", true, UpdatePath::PackageManager},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseUpdatePath(c.digest, c.signer, c.readOnly), c.path)
            << c.digest << "|" << c.signer << "|" << c.readOnly;
}

TEST(UpdaterTrust, DigestIsComparedAsHexadecimalSha256)
{
    struct Case
    {
        std::string file;
        std::string digest;
        bool matches;
    };
    // Exactly 64 hexadecimal digits in either case can match, so 63 and 65 digits fail. The "g"
    // and the blank keep the length at 64, so those rows fail on the character itself; a number
    // parser that skips leading blanks would let the second one through.
    const Case cases[] = {
        {"abc", kAbcDigest, true},
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", true},
        {"abd", kAbcDigest, false},
        {"abc", std::string(kAbcDigest).substr(0, 63), false},
        {"abc", std::string(kAbcDigest) + "0", false},
        {"abc", "g" + std::string(kAbcDigest).substr(1), false},
        {"abc", " " + std::string(kAbcDigest).substr(1), false},
        {"abc", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigestMatches(c.file, c.digest), c.matches) << c.file << " " << c.digest;
}

TEST(UpdaterTrust, SignerPathIsAbsoluteOrBelowTheProgramFolder)
{
    // An absolute path ignores the program folder. A relative one, with or without a subfolder, is
    // appended to it, and the folder is given with its closing "/".
    EXPECT_EQ(SignerKeyPath("/etc/ombrix/signer.pem", "/opt/app/"), "/etc/ombrix/signer.pem");
    EXPECT_EQ(SignerKeyPath("signer.pem", "/opt/app/"), "/opt/app/signer.pem");
    EXPECT_EQ(SignerKeyPath("keys/signer.pem", "/opt/app/"), "/opt/app/keys/signer.pem");
}

TEST(UpdaterTrust, OnlyTheSignersEd25519SignatureOfTheWholeFileIsAccepted)
{
    test::TempDir dir;
    dir.Write("one.pem", kKey1);
    dir.Write("two.pem", kKey2);
    // This key loads without error, so its row tests the check of the key type; junk.pem has the
    // PEM frame but no usable key inside.
    dir.Write("ec.pem", kEcKey);
    dir.Write("junk.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
    std::string flipped = kSignature2;
    // Changes one bit of the last byte, 0x00 to 0x01, and keeps the length at 64, so only the
    // verification itself can refuse it.
    flipped.back() = static_cast<char>(flipped.back() ^ 1);

    struct Case
    {
        // Printed when a case fails, since files and signatures are raw bytes that would not be
        // readable.
        const char* name;
        const char* key;
        std::string file;
        std::string signature;
        bool matches;
    };
    // Each row that must fail differs from vector 2 in one argument only, so a wrong result points
    // to the check that let it through. missing.pem is never written: a key file that cannot be
    // opened has to give false, like one that cannot be read as a key.
    const Case cases[] = {
        {"vector 1", "one.pem", kMessage1, kSignature1, true},
        {"vector 2", "two.pem", kMessage2, kSignature2, true},
        {"other file", "two.pem", "\x73", kSignature2, false},
        {"longer file", "two.pem", kMessage2 + "x", kSignature2, false},
        {"changed signature", "two.pem", kMessage2, flipped, false},
        {"short signature", "two.pem", kMessage2, kSignature2.substr(0, 63), false},
        {"no signature", "two.pem", kMessage2, "", false},
        {"other signer", "one.pem", kMessage2, kSignature2, false},
        {"not an Ed25519 key", "ec.pem", kMessage2, kSignature2, false},
        {"unreadable key", "junk.pem", kMessage2, kSignature2, false},
        {"no key file", "missing.pem", kMessage2, kSignature2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignatureMatches(c.file, c.signature, dir.path() / c.key), c.matches) << c.name;
}

}  // namespace
}  // namespace ombrix::service
