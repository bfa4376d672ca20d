#pragma once
// Finds the bad rows of a refused COPY with few statements instead of replaying every row.
// The server names the row its COPY stopped at ("COPY t, line n"): the rows before it go again as
// one COPY, the named row goes alone through the row statement, and the rows after it in windows
// that grow while they pass. A refusal that names no row (a check at the end of the statement)
// halves the window down to single rows, which the row statement decides. Every row thus lands
// either in a COPY that passed with all the rows before it already decided, or alone: the table
// and the rejected rows are those of writing the rows one by one.
#include <cstdint>
#include <functional>
#include <string_view>

namespace quandrel {

class TCopyNarrowing {
public:
    struct TAttempt {
        bool Passed = false;
        // Leading rows of the attempt that are written although it did not pass (the COPY was
        // ended before a row the client could not put in it).
        std::int64_t Kept = 0;
        // The row the refusal names (an index of the whole range), -1 when it names none.
        std::int64_t Named = -1;
    };
    // Sends rows [first, last) as one COPY.
    std::function<TAttempt(std::int64_t first, std::int64_t last)> Copy;
    // Writes one row alone; false when it was rejected.
    std::function<bool(std::int64_t row)> WriteRow;
    // Rejected rows at which the narrowing stops (0: no limit); Rejected counts them.
    std::int64_t RejectLimit = 0;
    std::int64_t Rejected = 0;
    // Rows of the first window after a bad row, and of the largest.
    std::int64_t MinWindow = 16;
    std::int64_t MaxWindow = 1 << 20;

    // Decides rows [first, last), refused as one COPY that named row `named` (-1: none). Returns
    // the end of the rows decided: `last`, or the row after the one that reached RejectLimit.
    std::int64_t Run(std::int64_t first, std::int64_t last, std::int64_t named);

    // The line a COPY error names in its context ("COPY t, line 12, column c: ..."), -1 if none.
    static std::int64_t CopyLineOf(std::string_view message);
};

} // namespace quandrel
