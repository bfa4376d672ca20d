// The text rules of the database layer on arbitrary input: named parameters, identifier and
// literal quoting, password unscrambling. No crash; quoting always yields a well-formed result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Exception.h"
#include "postgres/logon/CryptUtil.h"
#include "postgres/client/DBHelper.h"
#include "postgres/client/PgConnection.h"

using namespace quandrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string key = MakePasswordKey("73958");
    static TPostgresDBHelper helper;
    std::string text(reinterpret_cast<const char*>(data), size);

    TNamedSql named = ConvertNamedParams(text);
    // Every name was given a number that appears in the rewritten text.
    for (std::size_t i = 0; i < named.Names.size(); ++i)
        if (named.Sql.find("$" + std::to_string(i + 1)) == std::string::npos)
            std::abort();

    if (!IsQuotedIdentifier(PgQuoteIdent(text)) || !IsQuotedIdentifier(helper.QuoteName(text)))
        std::abort();
    if (helper.QuoteName(helper.QuoteName(text)) != helper.QuoteName(text))
        std::abort();
    PgQuoteLiteral(text);

    try { DesDecryptText(text, key); } catch (const Exception&) {}
    // Text without a trailing NUL and within one byte per character comes back unchanged.
    std::string latin;
    for (unsigned char c : text)
        if (c && c < 0x80)
            latin += static_cast<char>(c);
    if (DesDecryptText(DesEncryptText(latin, key), key) != latin)
        std::abort();
    return 0;
}
