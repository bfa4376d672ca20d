// Wraps PCRE2 with 8-bit code units behind TRegex. The constructor compiles the pattern once with
// UTF handling and optional caseless matching, then prepares JIT code, one match-data block and a
// match context holding a backtracking limit. Search runs the compiled pattern from a start offset
// and fills a TRegexMatch with an offset and length per group. The match data belongs to the
// object, and every Search on it writes into that one block.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "values/Regex.h"

#include "base/Exception.h"

#include <pcre2.h>

namespace quandrel {

struct TRegex::TImpl {
    pcre2_code* Code = nullptr;
    pcre2_match_data* Data = nullptr;
    pcre2_match_context* Context = nullptr;
    // Each pointer may still be null when the constructor threw part way.
    ~TImpl() {
        if (Data) pcre2_match_data_free(Data);
        if (Context) pcre2_match_context_free(Context);
        if (Code) pcre2_code_free(Code);
    }
};

TRegex::TRegex(const std::string& pattern, bool caseless)
    : FImpl(std::make_unique<TImpl>()), FPattern(pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_MATCH_INVALID_UTF lets subjects with invalid UTF-8 be searched instead of making every
    // match fail with an error.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (caseless ? PCRE2_CASELESS : 0);
    FImpl->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                &offset, nullptr);
    // offset is the code-unit position where compiling stopped.
    if (!FImpl->Code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(error, buffer, sizeof buffer);
        throw Exception("Invalid regular expression \"" + pattern + "\" at " + std::to_string(offset) + ": " +
                        reinterpret_cast<const char*>(buffer));
    }
    pcre2_jit_compile(FImpl->Code, PCRE2_JIT_COMPLETE); // falls back to the interpreter when unavailable
    FImpl->Data = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
    // Bounded backtracking: a hostile value must not hang a run.
    FImpl->Context = pcre2_match_context_create(nullptr);
    // Reaching this count of backtracking steps ends the match with an error, which Search reports
    // as no match.
    pcre2_set_match_limit(FImpl->Context, 1000000);
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex&&) noexcept = default;
TRegex& TRegex::operator=(TRegex&&) noexcept = default;

int TRegex::CaptureCount() const {
    uint32_t n = 0;
    pcre2_pattern_info(FImpl->Code, PCRE2_INFO_CAPTURECOUNT, &n);
    return static_cast<int>(n);
}

bool TRegex::Search(std::string_view subject, TRegexMatch* match, std::size_t start) const {
    // Equal to the size is still searched, so a pattern that matches an empty text can match at
    // the end.
    if (start > subject.size()) return false;
    int rc = pcre2_match(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                         FImpl->Data, FImpl->Context);
    // No match, the match limit and other errors all give false.
    if (rc < 0) return false;
    if (match) {
        match->Subject = subject;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(FImpl->Data);
        uint32_t pairs = pcre2_get_ovector_count(FImpl->Data);
        int groups = CaptureCount() + 1;
        // Groups that did not take part stay at npos with length 0; the second member is a length,
        // so callers add it to the first for the end.
        match->Groups.assign(groups, {std::string_view::npos, 0});
        for (int i = 0; i < groups && i < static_cast<int>(pairs) && i < rc; ++i)
            if (ov[2 * i] != PCRE2_UNSET) match->Groups[i] = {ov[2 * i], ov[2 * i + 1] - ov[2 * i]};
    }
    return true;
}

} // namespace quandrel
