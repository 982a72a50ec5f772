// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "site_register/one_time_code.h"
#include "site_register/site_import.h"

using namespace karvel;
using namespace std::chrono;

namespace {

sys_seconds at(long long seconds)
{
    return sys_seconds(std::chrono::seconds(seconds));
}

// RFC 6238's own test vectors (appendix B): its three seeds written as the
// otpauth:// addresses that carry them, eight digits.
TEST(OneTimeCodeTest, GivesRfc6238sCodes)
{
    const struct {
        const char* hash;
        const char* secret;
    } seeds[] = {
        {"SHA1", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"},
        {"SHA256", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA===="},
        {"SHA512", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
                   "GEZDGNA="},
    };
    const struct {
        long long time;
        const char* codes[3];
    } vectors[] = {
        {59, {"94287082", "46119246", "90693936"}},         {1111111109, {"07081804", "68084774", "25091201"}},
        {1111111111, {"14050471", "67062674", "99943326"}}, {1234567890, {"89005924", "91819424", "93441116"}},
        {2000000000, {"69279037", "90698825", "38618901"}}, {20000000000, {"65353130", "77737706", "47863826"}},
    };
    for (std::size_t s = 0; s < std::size(seeds); ++s) {
        const std::string notes = std::string("otpauth://totp/RFC:test?secret=") + seeds[s].secret
                                  + "&algorithm=" + seeds[s].hash + "&digits=8&issuer=RFC";
        const auto settings = oneTimeCodeIn(notes);
        ASSERT_TRUE(settings) << notes;
        for (const auto& vector : vectors)
            EXPECT_EQ(oneTimeCode(*settings, at(vector.time)), vector.codes[s]) << seeds[s].hash << " " << vector.time;
    }
}

// Where the secret can be in the notes: an address among other lines, in
// any case and escaped, as KeePassXC's TOTP column brings it; a bare secret
// on the line the imports write from Bitwarden's column; a period of its own.
TEST(OneTimeCodeTest, FindsTheSettingsWhereverTheImportsPutThem)
{
    const struct {
        const char* what;
        const char* notes;
        const char* code; // at 59 s
    } cases[] = {
        {"an address after notes of the user's",
         "Compte pro\nTOTP : "
         "otpauth://totp/Ex:anne?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&period=30&digits=6&issuer=Ex",
         "287082"},
        {"an address in capitals", "OTPAUTH://TOTP/x?SECRET=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", "287082"},
        {"a lower-case, spaced and escaped secret",
         "otpauth://totp/x?secret=gezd%20gnbv+gy3t%20qojq%20gezd%20gnbv%20gy3t%20qojq", "287082"},
        {"a bare secret, Bitwarden's column", "Ma note\r\nTOTP : GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\r\n", "287082"},
        {"a period of 60 s", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&period=60&digits=8",
         "84755224"}, // the first step's, where 30 s give the second's
        {"seven digits", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&digits=7", "4287082"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto settings = oneTimeCodeIn(c.notes);
        ASSERT_TRUE(settings);
        EXPECT_EQ(oneTimeCode(*settings, at(59)), c.code);
    }
}

// From the exports to the code: the TOTP columns of KeePassXC (an address)
// and Bitwarden (a bare secret), imported, give the code.
TEST(OneTimeCodeTest, TheImportedTotpColumnsGiveTheCode)
{
    const char* exports[] = {
        "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\","
        "\"Created\"\n\"Root\",\"Ex\",\"anne\",\"pw\",\"ex.org\",\"note\",\"otpauth://totp/Ex:anne?secret="
        "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&period=30&digits=6&issuer=Ex\",\"0\",\"\",\"\"\n",
        "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
        ",,login,Ex,note,,0,ex.org,anne,pw,GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\n",
    };
    for (const char* text : exports) {
        const ImportedRecords imported = parseImport(text);
        ASSERT_EQ(imported.records.size(), 1u) << text;
        const auto settings = oneTimeCodeIn(imported.records[0].notes);
        ASSERT_TRUE(settings) << imported.records[0].notes;
        EXPECT_EQ(oneTimeCode(*settings, at(59)), "287082");
    }
}

TEST(OneTimeCodeTest, NotesWithoutSettingsHoldNone)
{
    for (const char* notes : {"", "Notes\r\n", "TOTP: pas de secret ici", "voir otpauth sur le site", "TOTP :"}) {
        EXPECT_FALSE(oneTimeCodeIn(notes)) << notes;
    }
}

TEST(OneTimeCodeTest, SettingsThatCannotBeUsedSayWhy)
{
    using Problem = OneTimeCodeError::Problem;
    const struct {
        const char* notes;
        Problem problem;
    } cases[] = {
        {"otpauth://hotp/x?secret=GEZDGNBVGY3TQOJQ&counter=1", Problem::NotTimeBased},
        {"otpauth://totp/x", Problem::NoSecret},
        {"otpauth://totp/x?issuer=Ex", Problem::NoSecret},
        {"otpauth://totp/x?secret=", Problem::NoSecret},
        {"otpauth://totp/x?secret=GEZD!NBV", Problem::BadSecret},
        {"otpauth://totp/x?secret=GEZD%4", Problem::BadAddress},
        {"otpauth://totp/x?secret=GEZDGNBV&algorithm=MD5", Problem::UnknownHash},
        {"otpauth://totp/x?secret=GEZDGNBV&digits=5", Problem::BadDigits},
        {"otpauth://totp/x?secret=GEZDGNBV&digits=10", Problem::BadDigits},
        {"otpauth://totp/x?secret=GEZDGNBV&digits=six", Problem::BadDigits},
        {"otpauth://totp/x?secret=GEZDGNBV&period=0", Problem::BadPeriod},
        {"otpauth://totp/x?secret=GEZDGNBV&period=-30", Problem::BadPeriod},
        {"TOTP : 1234 5678 !", Problem::BadSecret},
    };
    for (const auto& c : cases) {
        try {
            (void)oneTimeCodeIn(c.notes);
            ADD_FAILURE() << c.notes << " was taken";
        } catch (const OneTimeCodeError& error) {
            EXPECT_EQ(error.problem(), c.problem) << c.notes << ": " << error.what();
        }
    }
}

// The address a database's "otp" field is written with reads back as the
// settings it was made from, whatever the secret's length (base32 padding
// left out), the hash, and the characters of the label.
TEST(OneTimeCodeTest, TheOtpAddressReadsBackAsItsSettings)
{
    const struct {
        const char* what;
        const char* notes;
        const char* site;
        const char* user;
    } cases[] = {
        {"the defaults", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", "Exemple", "anne"},
        {"a secret of 7 bytes, padded in base32", "TOTP : GEZDGNBVGY3TQ===", "", ""},
        {"SHA-256, 8 digits, 60 s",
         "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&algorithm=SHA256&digits=8&period=60", "a", "b"},
        {"SHA-512, 7 digits", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&algorithm=SHA512&digits=7", "a", "b"},
        {"a label to escape", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", "Banque & Cie? 100% +sûr",
         "jean marie:\"x\"<y>#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto settings = oneTimeCodeIn(c.notes);
        ASSERT_TRUE(settings);
        const std::string address = otpAddress(*settings, c.site, c.user);
        // Nothing a reader of notes stops at or takes for a space; no padding.
        EXPECT_EQ(address.find_first_of(" \t\r\n\"'<>+"), std::string::npos) << address;
        EXPECT_EQ(address.find("=&"), std::string::npos) << address;
        const auto back = oneTimeCodeIn(address);
        ASSERT_TRUE(back) << address;
        EXPECT_TRUE(sameCodes(*back, *settings)) << address;
        EXPECT_EQ(oneTimeCode(*back, at(1234567890)), oneTimeCode(*settings, at(1234567890)));
    }
}

} // namespace
