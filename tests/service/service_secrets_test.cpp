#include "service/service_secrets.h"

#include <gtest/gtest.h>

namespace {

// The published test vectors of PBKDF2-HMAC-SHA256 (RFC 7914, section 11).
TEST(ServiceSecretHash, DerivesTheKeysOfThePublishedVectors) {
    EXPECT_EQ(pbkdf2HmacSha256("passwd", "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(pbkdf2HmacSha256("Password", "NaCl", 80000, 64).toHex(),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(ServiceSecretHash, SaltsEveryHashAndRejectsSpoiltSettings) {
    const QString a = hashServiceSecret("QUPT");
    const QString b = hashServiceSecret("QUPT");
    EXPECT_NE(a, b);
    EXPECT_TRUE(serviceSecretMatches(a, "QUPT"));
    EXPECT_TRUE(serviceSecretMatches(b, "QUPT"));
    EXPECT_FALSE(serviceSecretMatches(a, "QUPt"));
    for (const char *spoilt : {"", "QUPT", "pbkdf2-sha256$x$AA==$AA==", "pbkdf2-sha256$1$$", "md5$1$AA==$AA=="}) {
        EXPECT_FALSE(serviceSecretMatches(spoilt, "QUPT")) << spoilt;
    }
}

}  // namespace
