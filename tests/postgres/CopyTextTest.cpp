// COPY text escaping: every byte that needs an escape, at every offset around the 16-byte blocks
// the escaper scans, arrives at the server unchanged.
#include "PgTestDb.h"
#include "WriterTestUtil.h"
#include "postgres/writer/PostgresWriter.h"

#include <gtest/gtest.h>

namespace quandrel::testing {
namespace {

class CopyTextTest : public WriterFixture {};

TEST_F(CopyTextTest, EscapedBytesAtEveryOffsetRoundTrip) {
    Exec("create table t_copytext (id integer, v text)");
    auto st = Struct("t_copytext", "Append");
    TRows rows;
    std::vector<std::string> expected;
    const std::string specials[] = {"\\", "\t", "\n", "\r", "\\\\", "\t\n\r\\", "\\N"};
    for (const auto& sp : specials)
        for (int at = 0; at <= 40; ++at) {
            // Plain bytes (UTF-8 included) before and after the special ones.
            std::string v = std::string(static_cast<std::size_t>(at), 'a') + sp + "\xc3\xa9z" +
                            std::string(static_cast<std::size_t>(40 - at), 'b');
            rows.push_back({std::to_string(expected.size()), v});
            expected.push_back(v);
        }
    rows.push_back({std::to_string(expected.size()), "\\"}); // the whole value one escape
    expected.push_back("\\");
    TPostgresWriter w;
    auto r = Run(w, *st, rows);
    ASSERT_EQ(w.GetWriteMode(), "batch_operate");
    EXPECT_EQ(r.ErrorRows, 0);
    auto got = Rows("select v from t_copytext order by id");
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got[i][0], expected[i]) << "row " << i;
}

} // namespace
} // namespace quandrel::testing
