/*
 * Splits a range of rows, refused as one COPY, into COPYs that pass and rows decided alone. Run
 * moves pos forward through [first, last). Before a named row, the rows ahead of it go again as
 * one COPY, and the named row goes alone to WriteRow. Without a named row, windows double on
 * success up to MaxWindow and halve on failure, and a one-row window goes to WriteRow. The Kept
 * rows of a failed attempt are skipped as already written. CopyLineOf reads the line number from
 * the server's message.
 */
#include "postgres/writer/CopyNarrowing.h"

#include <algorithm>

namespace quandrel {

std::int64_t TCopyNarrowing::Run(std::int64_t first, std::int64_t last, std::int64_t named) {
    std::int64_t pos = first;
    // The first window is the whole remaining range, since the refusal named no row.
    std::int64_t window = std::max<std::int64_t>(1, last - first);
    // One row alone: the row statement decides it, as a write row by row would.
    auto decide = [&](std::int64_t row) {
        if (!WriteRow(row)) ++Rejected;
        return RejectLimit > 0 && Rejected >= RejectLimit;
    };
    while (pos < last) {
        if (named >= pos && named < last) {
            const std::int64_t gap = named - pos;
            if (gap > 0) {
                // The server took these rows once already, before it stopped at the named one.
                const TAttempt a = Copy(pos, named);
                if (!a.Passed) {
                    pos += std::clamp<std::int64_t>(a.Kept, 0, gap);
                    const std::int64_t end = named;
                    // A name outside [pos, end) is dropped, so the loop does not jump past rows
                    // still undecided.
                    named = a.Named >= pos && a.Named < end ? a.Named : -1;
                    window = std::max<std::int64_t>(1, (end - pos) / 2);
                    continue;
                }
                pos = named;
            }
            named = -1;
            if (decide(pos++)) return pos;
            // Bad rows come at some distance from each other: the next window spans about two.
            window = std::clamp<std::int64_t>(2 * gap, MinWindow, MaxWindow);
            continue;
        }
        const std::int64_t end = std::min(last, pos + window);
        if (end - pos == 1) {
            if (decide(pos++)) return pos;
            // After a lone row the window starts again at two and doubles while COPYs pass.
            window = 2;
            continue;
        }
        const TAttempt a = Copy(pos, end);
        if (a.Passed) {
            pos = end;
            window = std::min(MaxWindow, window * 2);
            continue;
        }
        pos += std::clamp<std::int64_t>(a.Kept, 0, end - pos);
        if (a.Named >= pos && a.Named < end) {
            named = a.Named;
            continue;
        }
        // The refusal named no usable row, so the rest of the failed window is tried again in
        // halves, down to single rows.
        window = std::max<std::int64_t>(1, (end - pos) / 2);
    }
    return pos;
}

std::int64_t TCopyNarrowing::CopyLineOf(std::string_view message) {
    const auto context = message.rfind("CONTEXT:");
    if (context == std::string_view::npos) return -1;
    const auto copy = message.find("COPY ", context);
    if (copy == std::string_view::npos) return -1;
    const std::string_view label = ", line ";
    const auto at = message.find(label, copy);
    if (at == std::string_view::npos) return -1;
    std::int64_t line = 0;
    std::size_t p = at + label.size();
    const std::size_t start = p;
    while (p < message.size() && message[p] >= '0' && message[p] <= '9' && p - start < 18)
        line = line * 10 + (message[p++] - '0');
    return p > start && line > 0 ? line : -1;
}

} // namespace quandrel
