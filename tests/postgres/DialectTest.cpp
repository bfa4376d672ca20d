// Dialect helper and password scrambling.
#include "postgres/logon/CryptUtil.h"
#include "postgres/client/DBHelper.h"
#include "postgres/client/PgConnection.h"
#include "PgTestDb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace quandrel;
using quandrel::testing::TScratchDatabase;

// The cases cover plain and mixed-case names, embedded quotes, text already in quoted form and the
// empty name. A well-formed quoted identifier comes back unchanged, while a string that merely
// starts and ends with quotes is treated as raw text, so each of its three quotes is doubled and a
// new pair is put around it.
TEST(PostgresDBHelper, QuoteNameAlwaysYieldsOneWellFormedIdentifier) {
    TPostgresDBHelper h;
    struct Case {
        std::string In, Out;
    } cases[] = {
        {"abc", "\"abc\""},
        {"Orders", "\"Orders\""},
        {"with blank", "\"with blank\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"already\"", "\"already\""},          // quoting twice changes nothing
        {"\"a\"\"b\"", "\"a\"\"b\""},            // well-formed, inner quote doubled
        {"\"a\"b\"", "\"\"\"a\"\"b\"\"\""},      // not well-formed: quoted as a whole
        {"x\"; drop table t; --", "\"x\"\"; drop table t; --\""},
        {"", "\"\""},
    };
    for (auto& c : cases)
        EXPECT_EQ(h.QuoteName(c.In), c.Out) << c.In;
    // GetQualifiedName trims both parts and drops a schema that is blank after trimming, so only
    // the quoted table name is left.
    EXPECT_EQ(h.GetQualifiedName("  ", "T1"), "\"T1\"");
    EXPECT_EQ(h.GetQualifiedName(" public ", " T1 "), "\"public\".\"T1\"");
    EXPECT_EQ(h.JoinQuotedNames({"a", "B c"}), "\"a\",\"B c\"");
    // EscapeString only doubles single quotes and adds no surrounding quotes, unlike
    // PgQuoteLiteral in the connection tests.
    EXPECT_EQ(h.EscapeString("it's 'x'"), "it''s ''x''");
    EXPECT_EQ(h.AddLimit("select * from t", 10), "select * from t limit 10");
    EXPECT_EQ(h.GetProbeSQL(), "select now()");
    // The type argument does not change the placeholder, and the colon-prefixed name is what
    // ExecNamed resolves by name in the server test below.
    EXPECT_EQ(h.GetParamText("p_a_0", "integer"), ":p_a_0");
    EXPECT_EQ(h.GetStringToDateFunction("ftDateTime"), "to_timestamp");
    EXPECT_EQ(h.GetBlobTypeName(), "BYTEA");
    EXPECT_EQ(h.GetClobTypeName(), "TEXT");
    EXPECT_FALSE(h.UseTransaction());
}

// The expected text numbers parameters by column position: the key (position 0) feeds the WHERE,
// the other columns feed SET, and the INSERT ... WHERE NOT EXISTS adds a row only when the UPDATE
// returned none.
TEST(PostgresDBHelper, UpsertStatementTextAndMissingKey) {
    TPostgresDBHelper h;
    // The generator is given the column index, so :p0 belongs to "id", :p1 to "name" and :p2 to
    // "v" in the expected text.
    auto param = [](size_t i) { return ":p" + std::to_string(i); };
    EXPECT_EQ(h.GetUpsertSQL("public", "T", param, {"id", "name", "v"}, "id"),
              "WITH upsert AS (UPDATE \"public\".\"T\" SET \"name\"=:p1,\"v\"=:p2 WHERE \"id\"=:p0 RETURNING *)\r\n"
              "INSERT INTO \"public\".\"T\" (\"id\",\"name\",\"v\") SELECT :p0,:p1,:p2 WHERE NOT EXISTS (SELECT * FROM upsert)");
    // Without the key among the columns the UPDATE would overwrite every row.
    EXPECT_THROW(h.GetUpsertSQL("public", "T", param, {"name", "v"}, "id"), Exception);
}

// The upsert runs on a real server against a table name holding a blank and a quote and a column
// named after a reserved word, so the server checks the quoting and not only a string comparison.
TEST(PostgresDBHelper, UpsertRunsOnTheServer) {
    TScratchDatabase db("qt_pg_dialect");
    auto c = db.Connect();
    TPostgresDBHelper h;
    c->Exec("create table \"Odd \"\"T\" (\"Key\" int, \"select\" text, v numeric)");
    std::vector<std::string> fields = {"Key", "select", "v"};
    // Parameter names are built as p_0, p_1, p_2 in column order, and the lookup inside run
    // depends on that order.
    std::string sql = h.GetUpsertSQL("public", "Odd \"T", [&](size_t i) { return h.GetParamText("p_" + std::to_string(i), ""); },
                                     fields, "Key");
    auto run = [&](const char* k, const char* s, const char* v) {
        // Any name other than p_0 and p_1 resolves to v, so the third column gets the third
        // argument.
        c->ExecNamed(sql, [&](const std::string& name) -> TPgParam {
            return name == "p_0" ? k : name == "p_1" ? s : v;
        });
    };
    run("1", "a", "1.5");
    run("2", "b", "2");
    // Key 1 already exists, so the UPDATE branch matches and the INSERT is skipped; a second row
    // with key 1 would make the count 3 instead of 2.
    run("1", "a2", "10.25"); // updates the first row
    auto r = c->Exec("select \"Key\", \"select\", v from \"Odd \"\"T\" order by 1");
    ASSERT_EQ(r.RowCount(), 2);
    EXPECT_EQ(r.Value(0, 1), "a2");
    EXPECT_EQ(r.Value(0, 2), "10.25");
    EXPECT_EQ(r.Value(1, 1), "b");
}

// Expected values computed independently (openssl enc -des-ecb over the MD5-derived key).
TEST(CryptUtil, ScramblingVectorsAndKey) {
    // Every vector below uses this one key, and its value is pinned so that a change in key
    // derivation fails here before the vectors do.
    const std::string key = MakePasswordKey("73958");
    EXPECT_EQ(key, "8D5474D8D242E5A591979BBB4551A2E2");
    struct Case {
        std::string Clear, Hex;
    } cases[] = {
        {"abcdefgh", "b4b62961b25bb906"},                  // 8 characters: 16 digits
        {"abcdefghi", "b4b62961b25bb906c7a8340e85d8f2de"}, // 9 characters: 32 digits
        {"secret", "d8f639a8c4edae48"},
        {"caf\xC3\xA9", "a75d054cc06a6b07"},                // é is one byte in the format
        {"", ""},
    };
    // Each vector is checked in both directions, so decryption has to strip the padding that
    // encryption adds to fill the last 8-byte block, and empty text maps to empty text.
    for (auto& c : cases) {
        EXPECT_EQ(DesEncryptText(c.Clear, key), c.Hex) << c.Clear;
        EXPECT_EQ(DesDecryptText(c.Hex, key), c.Clear) << c.Hex;
    }
    EXPECT_EQ(DesDecryptText("D82FFF85F256DBCC", key), "secret"); // upper-case digits read as well
    EXPECT_EQ(DesDecryptText("d86252027a31fc7ca", key), "secret"); // an odd last digit is ignored
}

// The exception texts are compared whole, so any change in their wording breaks this test. A
// non-hex digit is rejected, and clear text ending in a NUL byte cannot be encrypted.
TEST(CryptUtil, ErrorsAndUnstorableText) {
    const std::string key = MakePasswordKey("73958");
    try {
        DesDecryptText("d889zz", key);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Error: not a Hex String");
    }
    try {
        DesEncryptText(std::string("ab\0", 3), key);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Error: the last char is NULL char.");
    }
    // é and ÿ each fit in one byte and are accepted; U+65E5 does not fit and is refused.
    EXPECT_TRUE(CanScramblePassword("caf\xC3\xA9 \xC3\xBF"));
    EXPECT_FALSE(CanScramblePassword("\xE6\x97\xA5")); // U+65E5
}

// The key phrase is read from a config file under the data home directory. Without that file the
// built-in phrase is used, so "secret" encrypts to the same vector as in ScramblingVectorsAndKey.
TEST(CryptUtil, PassPhraseComesFromConfig) {
    namespace fs = std::filesystem;
    // The pid in the directory name keeps test processes that run side by side from sharing one
    // config file.
    fs::path dir = fs::temp_directory_path() / ("qt_pg_crypt_" + std::to_string(::getpid()));
    // Removing the directory first ensures no config from an earlier run exists, so the first
    // check sees the built-in phrase.
    fs::remove_all(dir);
    setenv("QUANDREL_DATA_HOME", dir.c_str(), 1);
    EXPECT_EQ(GetPasswordKeyPhrase(), "73958");
    EXPECT_EQ(EncryptPassword("secret"), "d8f639a8c4edae48");
    fs::create_directories(dir / "Quandrel");
    // A [Security] section with a PasswordKeyPhrase key is enough, and GetPasswordKeyPhrase picks
    // it up on the next call even after it has already returned the built-in phrase.
    std::ofstream(dir / "Quandrel" / "config.ini") << "[Security]\nPasswordKeyPhrase=12345\n";
    EXPECT_EQ(GetPasswordKeyPhrase(), "12345");
    EXPECT_NE(EncryptPassword("secret"), "d8f639a8c4edae48");
    // DecryptPassword uses the same configured phrase, so the round trip holds under the new
    // phrase too.
    EXPECT_EQ(DecryptPassword(EncryptPassword("secret")), "secret");
    // Unsetting the variable keeps later tests in this process from reading the temporary
    // directory.
    unsetenv("QUANDREL_DATA_HOME");
    fs::remove_all(dir);
}
