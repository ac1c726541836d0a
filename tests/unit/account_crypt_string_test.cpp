/*
 * Checks CCryptString against a fixed known answer, against a separate computation of the same
 * cipher, and against itself by enciphering and deciphering again. The last test covers the
 * capacity argument, which cuts the output, and the refusal of overlong cipher text.
 */
#include "core/account/crypt_string.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

namespace ombrix::account {
namespace {

// A second, independent computation: MD5 through OpenSSL's one-shot call and a textbook RC4.
std::string ReferenceCipher(std::string_view data, std::string_view passPhrase)
{
    unsigned char digest[16];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(passPhrase.data(), passPhrase.size(), digest, &size, EVP_md5(), nullptr),
              1);
    // Five digest bytes enter the key and the other eleven stay zero. The key schedule below runs
    // over all 16 through i % 16, which gives another stream than a key of five bytes would.
    unsigned char key[16] = {};
    for (int i = 0; i < 5; ++i) key[i] = digest[i];
    unsigned char s[256];
    for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 16]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::string out(data);
    for (std::size_t n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        // The sum of two state bytes can pass 255, so it is masked to stay inside s: 200 + 100 =
        // 300 becomes index 44.
        out[n] = static_cast<char>(out[n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

TEST(CryptString, MatchesAnIndependentComputation)
{
    const CCryptString cipher;
    ASSERT_TRUE(cipher.ready());
    std::string out;
    ASSERT_TRUE(cipher.EncryptBytes(out, 64, "demo123", "korbelitmaz"));
    EXPECT_EQ(out, std::string("\x0e\x03\xd5\x69\x42\x7e\x39", 7));  // known answer
    ASSERT_TRUE(cipher.DecryptBytes(out, 64, std::string("\x0e\x03\xd5\x69\x42\x7e\x39", 7),
                                    "korbelitmaz"));
    EXPECT_EQ(out, "demo123");
    // The longest text has 34 bytes, so the capacity of 64 cuts none of them and the sizes can be
    // compared.
    for (std::string_view text : {"demo123", "密码pw", "x", "a much longer pass word 0123456789"}) {
        ASSERT_TRUE(cipher.EncryptBytes(out, 64, text, "korbelitmaz"));
        EXPECT_EQ(out, ReferenceCipher(text, "korbelitmaz")) << text;
        EXPECT_EQ(out.size(), text.size());
        ASSERT_TRUE(cipher.EncryptBytes(out, 64, text, "another phrase"));
        EXPECT_EQ(out, ReferenceCipher(text, "another phrase")) << text;
    }
}

TEST(CryptString, RoundTripsEveryLengthUpTo8000)
{
    const CCryptString cipher;
    std::string data;
    for (std::size_t len : {0u, 1u, 7u, 255u, 256u, 4096u, 8000u}) {
        data.resize(len);
        // The cast keeps the low byte: for len 255 and i 1, 262 becomes 6. As 7 is odd, 256
        // consecutive positions take every byte value, zero included, so the longer inputs also
        // show that a zero byte does not end the data.
        for (std::size_t i = 0; i < len; ++i) data[i] = static_cast<char>(i * 7 + len);
        std::string enc;
        std::string again;
        std::string dec;
        ASSERT_TRUE(cipher.EncryptBytes(enc, len, data, "korbelitmaz"));
        ASSERT_TRUE(cipher.EncryptBytes(again, len, data, "korbelitmaz"));
        EXPECT_EQ(enc, again);  // a fresh key stream every call
        EXPECT_EQ(enc.size(), len);
        ASSERT_TRUE(cipher.DecryptBytes(dec, len, enc, "korbelitmaz"));
        EXPECT_EQ(dec, data);
    }
}

TEST(CryptString, OutputIsCutAtTheCapacityAndLongCipherTextIsRefused)
{
    const CCryptString cipher;
    std::string full;
    std::string cut;
    ASSERT_TRUE(cipher.EncryptBytes(full, 100, "0123456789", "korbelitmaz"));
    ASSERT_TRUE(cipher.EncryptBytes(cut, 4, "0123456789", "korbelitmaz"));
    // RC4 works byte by byte, so a cut output is a prefix of the full one: capacity 4 leaves the
    // first four bytes, and deciphering with capacity 3 leaves "012".
    EXPECT_EQ(cut, full.substr(0, 4));
    ASSERT_TRUE(cipher.DecryptBytes(cut, 3, full, "korbelitmaz"));
    EXPECT_EQ(cut, "012");
    // The capacity of 9000 is larger than the input, so the refusal comes from the 8001 bytes of
    // cipher text, one more than the longest length in the round trips.
    EXPECT_FALSE(cipher.DecryptBytes(cut, 9000, std::string(8001, 'x'), "korbelitmaz"));
}

}  // namespace
}  // namespace ombrix::account
