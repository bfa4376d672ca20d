#pragma once
// A compiled Perl-compatible expression (UTF-8; invalid bytes in subjects are tolerated).
// Objects are cheap to share by reference; a match is not thread-safe on the same object.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel {

struct TRegexMatch {
    // Per group (0 = whole match): offset and length, offset npos for a group that took no part.
    std::vector<std::pair<std::size_t, std::size_t>> Groups;
    std::string_view Subject;
    int GroupCount() const { return static_cast<int>(Groups.size()) - 1; }
    bool Has(int group) const {
        return group < static_cast<int>(Groups.size()) && Groups[group].first != std::string_view::npos;
    }
    std::string Text(int group) const {
        return Has(group) ? std::string(Subject.substr(Groups[group].first, Groups[group].second))
                          : std::string();
    }
};

class TRegex {
public:
    // Raises quandrel::Exception for an invalid pattern, naming it.
    explicit TRegex(const std::string& pattern, bool caseless = false);
    ~TRegex();
    TRegex(TRegex&&) noexcept;
    TRegex& operator=(TRegex&&) noexcept;

    // Searches subject from start; fills match (when given) on success.
    bool Search(std::string_view subject, TRegexMatch* match = nullptr, std::size_t start = 0) const;
    const std::string& Pattern() const { return FPattern; }
    int CaptureCount() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::string FPattern;
};

} // namespace quandrel
