/*
 * Turns a source's options and its field list into a plain layout, and then writes that layout
 * into a QTableWidget. SummaryPreviewLayout makes no Qt calls and only computes headings, hidden
 * flags and the capped sample rows. FillSummaryPreview rebuilds the grid from that result, so
 * callers run the two in this order.
 */
#include "wizard/SummaryPreview.h"

#include "session/SourceOptions.h"

#include <QFont>
#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

namespace quandrel {

// For example, with 3 source columns where only column 1 is not taken, and IndexOfSelected giving
// 0, -1 and 1, fields {"ID", "NAME"} produce the headings {"", "ID", "", "NAME"} and the hidden
// flags {false, false, true, false}.
TSummaryPreviewLayout SummaryPreviewLayout(const TSourceOptions& source,
                                           const std::vector<std::string>& fields) {
    TSummaryPreviewLayout out;
    const int columns = source.GetColumnCount();
    out.Headings.assign(static_cast<std::size_t>(columns) + 1, std::string());
    out.Hidden.assign(static_cast<std::size_t>(columns) + 1, false);
    for (int c = 0; c < columns; ++c) {
        const int at = source.IndexOfSelected(c);
        if (at < 0) {
            out.Hidden[c + 1] = true;
            continue;
        }
        if (at < static_cast<int>(fields.size())) out.Headings[c + 1] = fields[at];
    }
    // Fewer samples than SampleRowCount are all kept; more are cut at that count.
    const std::size_t rows = std::min<std::size_t>(source.SampleRows.size(), TSourceOptions::SampleRowCount);
    out.Rows.assign(source.SampleRows.begin(), source.SampleRows.begin() + static_cast<std::ptrdiff_t>(rows));
    return out;
}

void FillSummaryPreview(QTableWidget* grid, const TSummaryPreviewLayout& layout) {
    grid->clear();
    // A size of 1 or less means no source columns, so the grid goes back to the 2 by 2 placeholder
    // that the summary page starts with.
    if (layout.Headings.size() <= 1) {
        grid->setRowCount(2);
        grid->setColumnCount(2);
        grid->setColumnWidth(1, 64);
        return;
    }
    const int columns = static_cast<int>(layout.Headings.size());
    grid->setColumnCount(columns);
    grid->setRowCount(static_cast<int>(layout.Rows.size()) + 1);
    std::vector<int> widest(columns, 0);
    // put also records, for each column, the longest text in characters, which the width step
    // below uses.
    auto put = [&](int r, int c, const std::string& text) {
        auto* item = new QTableWidgetItem(QString::fromStdString(text));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(r, c, item);
        widest[c] = std::max(widest[c], static_cast<int>(item->text().size()));
        return item;
    };
    for (int c = 1; c < columns; ++c) {
        QFont bold = grid->font();
        bold.setBold(true);
        put(0, c, layout.Headings[c])->setFont(bold);
    }
    for (std::size_t r = 0; r < layout.Rows.size(); ++r) {
        put(static_cast<int>(r) + 1, 0, std::to_string(r + 1));
        for (int c = 1; c < columns; ++c)
            put(static_cast<int>(r) + 1, c,
                c - 1 < static_cast<int>(layout.Rows[r].size()) ? layout.Rows[r][c - 1] : std::string());
    }
    // pointSize() is -1 for a font set in pixels, so 9 is used then. For example, at 9 points a
    // widest text of 12 gives 108; one of 30 gives 270, capped at 200; one of 1 gives 9, raised to
    // 20.
    const int fontSize = std::max(1, grid->font().pointSize() > 0 ? grid->font().pointSize() : 9);
    grid->setColumnWidth(0, 20);
    for (int c = 1; c < columns; ++c) {
        grid->setColumnHidden(c, layout.Hidden[c]);
        grid->setColumnWidth(c, layout.Hidden[c] ? 0 : std::min(200, std::max(20, fontSize * widest[c])));
    }
}

} // namespace quandrel
