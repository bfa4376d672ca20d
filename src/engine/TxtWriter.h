#pragma once
// A delimited-text writer: values quoted and separated, one record per line ending in CR LF.
#include "engine/FlatFileWriter.h"

namespace quandrel {

class TTxtWriter : public TFlatFileWriter {
public:
    void BeforeWork() override;
    void BeginRecord() override { Line.clear(); }
    void SetValue(std::int64_t column, const std::string& text) override;
    void Write() override { WriteText(Line + "\r\n"); }

    void SetSeparator(const std::string& sep) { Separator = sep; }
    void SetQuote(char quote) { Quote = quote; }
    void SetWriteHeader(bool on) { WriteHeader = on; }
    void SetEndWithSeparator(bool on) { EndWithSeparator = on; }
    void SetQuoteEveryValue(bool on) { QuoteEveryValue = on; }
    void SetRemoveLineBreaks(bool on) { RemoveLineBreaks = on; }
    // RFC 4180: a value (or a header name) is quoted only when it holds the separator, the quote
    // or a line break.
    void SetQuoteOnlyWhenNeeded(bool on) { QuoteOnlyWhenNeeded = on; }

    std::string HeaderLine() const;

private:
    std::string Quoted(const std::string& text) const;
    std::string Line;
    std::string Separator = ",";
    char Quote = '"';
    bool WriteHeader = false, EndWithSeparator = false, QuoteEveryValue = true, RemoveLineBreaks = true;
    bool QuoteOnlyWhenNeeded = false;
};

} // namespace quandrel
