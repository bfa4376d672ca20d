#include "rdf/table/RelationalStrategy.h"

#include "rdf/syntax/RdfUtil.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sqlite3.h>
#include <unordered_set>

namespace quandrel {

namespace {

std::string ToLower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool IsBareName(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_')) return false;
    return sqlite3_keyword_check(s.data(), static_cast<int>(s.size())) == 0;
}

// Subjects of the class: any triple of theirs has the class as object, whatever the predicate.
constexpr const char* ClassFilter = " where subject in (select subject from t_spo where object=?1)";

} // namespace

std::string ColumnAlias(std::string_view columnName) {
    std::string alias = LocalName(columnName);
    std::replace(alias.begin(), alias.end(), '-', '_');
    std::replace(alias.begin(), alias.end(), '.', '_');
    const std::string lower = ToLower(alias);
    if (lower == "group" || lower == "index" || lower == "from") return "as_" + lower;
    return IsBareName(alias) ? alias : QuoteIdentifier(alias);
}

TRelationalStrategy::TRelationalStrategy(TSqliteStore& query, std::vector<std::string>& columns,
                                         TPreviewRows& previewRows)
    : TRdfDataModeStrategy(query, columns, previewRows) {
    Query.Execute("create table if not exists t_group(subject varchar(255), predicate varchar(255), "
                  "object text, graph_name varchar(255), object_datatype varchar(60))");
}

TSqliteStatement TRelationalStrategy::SelectTriples(const char* columns) {
    std::string sql = std::string("select ") + columns + " from t_spo";
    if (!ClassType.empty()) sql += ClassFilter;
    sql += " order by rowid";
    auto st = Query.Prepare(sql);
    if (!ClassType.empty()) st.Bind(1, ClassType);
    return st;
}

void TRelationalStrategy::BuildColumns() {
    // Each predicate once, in order of first appearance, so field names never repeat and every
    // subject's groups fall under one column.
    auto st = SelectTriples("predicate");
    Columns.assign(1, "subject");
    std::unordered_set<std::string> seen;
    std::string predicate;
    while (st.Step()) {
        predicate.assign(st.ColumnText(0));
        if (seen.insert(predicate).second) Columns.push_back(predicate);
    }
    Aliases.clear();
    for (const auto& c : Columns)
        Aliases.push_back(ColumnAlias(c));
    MapColumns();
}

void TRelationalStrategy::MapColumns() {
    ColumnOf.clear();
    for (size_t i = 1; i < Columns.size(); ++i)
        ColumnOf.emplace(Columns[i], static_cast<int>(i));
    Block.assign(Columns.size(), {});
}

void TRelationalStrategy::Group() {
    if (GroupsValid && GroupedClass == ClassType) return;
    // One pass over the triples in load order, grouping by subject, predicate, graph and
    // datatype with a hash; subjects keep the order of their first triple, and the objects of a
    // group the order of the file. Texts are numbered once so the group key is three integers.
    struct TGroup {
        std::uint32_t Subject, Predicate, Tag;
        std::string Object;
    };
    struct TKey {
        std::uint64_t Subject;
        std::uint32_t Predicate, Tag;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& k) const {
            std::uint64_t h = k.Subject * 0x9E3779B97F4A7C15ULL;
            h ^= (static_cast<std::uint64_t>(k.Predicate) << 32 | k.Tag) * 0xC2B2AE3D27D4EB4FULL;
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    // Numbers texts in order of first appearance; repeats of the last text skip the hash.
    struct TNumbering {
        std::vector<std::string> Texts;
        std::unordered_map<std::string, std::uint32_t> Index;
        std::string Last;
        std::uint32_t LastId = 0;
        bool HasLast = false;
        std::uint32_t Id(std::string_view text) {
            if (HasLast && text == Last) return LastId;
            Last.assign(text);
            auto [it, added] = Index.try_emplace(Last, static_cast<std::uint32_t>(Texts.size()));
            if (added) Texts.push_back(Last);
            HasLast = true;
            return LastId = it->second;
        }
    };
    TNumbering subjects, predicates, tags;
    std::vector<TGroup> groups;
    std::unordered_map<TKey, std::size_t, TKeyHash> groupIndex;
    std::vector<std::vector<std::size_t>> subjectGroups;
    constexpr std::size_t ScanLimit = 32;
    std::string tag;
    {
        auto st = SelectTriples("subject,predicate,object,graph_name,object_datatype");
        while (st.Step()) {
            const std::uint32_t s = subjects.Id(st.ColumnText(0));
            const std::uint32_t p = predicates.Id(st.ColumnText(1));
            tag.assign(st.ColumnText(3));
            tag.push_back('\0');
            tag.append(st.ColumnText(4));
            const std::uint32_t t = tags.Id(tag);
            // A subject's groups are few as a rule: a short scan of its own list is the fast
            // path; subjects with many groups switch to the hash so no subject costs quadratic time.
            auto& own = subjectGroups.size() > s ? subjectGroups[s] : subjectGroups.emplace_back();
            std::size_t found = groups.size();
            if (own.size() <= ScanLimit) {
                for (const std::size_t gi : own) {
                    if (groups[gi].Predicate == p && groups[gi].Tag == t) {
                        found = gi;
                        break;
                    }
                }
            } else if (auto it = groupIndex.find(TKey{s, p, t}); it != groupIndex.end()) {
                found = it->second;
            }
            if (found == groups.size()) {
                groups.push_back(TGroup{s, p, t, std::string(st.ColumnText(2))});
                own.push_back(found);
                if (own.size() == ScanLimit + 1) {
                    for (const std::size_t gi : own)
                        groupIndex.emplace(TKey{s, groups[gi].Predicate, groups[gi].Tag}, gi);
                } else if (own.size() > ScanLimit + 1) {
                    groupIndex.emplace(TKey{s, p, t}, found);
                }
            } else {
                auto& object = groups[found].Object;
                object.push_back(',');
                object.append(st.ColumnText(2));
            }
        }
    }
    // t_group holds each subject's groups together, subjects in order of first appearance.
    std::vector<std::size_t> start(subjects.Texts.size() + 1, 0);
    for (const auto& g : groups)
        ++start[g.Subject + 1];
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        order[start[groups[i].Subject]++] = i;

    Query.Execute("delete from t_group");
    Query.Execute("begin");
    try {
        auto ins = Query.Prepare("insert into t_group(subject,predicate,object,graph_name,object_datatype) "
                                 "values(?1,?2,?3,?4,?5)");
        for (const std::size_t i : order) {
            const auto& g = groups[i];
            ins.Reset();
            const std::string_view tagText = tags.Texts[g.Tag];
            const auto cut = tagText.find('\0');
            ins.Bind(1, subjects.Texts[g.Subject]).Bind(2, predicates.Texts[g.Predicate]).Bind(3, g.Object);
            ins.Bind(4, tagText.substr(0, cut)).Bind(5, tagText.substr(cut + 1));
            ins.Step();
        }
        ins.Close();
        Query.Execute("commit");
    } catch (...) {
        try {
            Query.Execute("rollback");
        } catch (...) {
        }
        throw;
    }
    GroupsValid = true;
    GroupedClass = ClassType;
}

std::int64_t TRelationalStrategy::CountRows() {
    // Rows per subject are the product of its groups per column; most subjects give one.
    Group();
    MapColumns(); // Columns is shared with the S-P-O strategy: map what it holds now
    auto st = Query.Prepare("select subject,predicate from t_group order by rowid");
    std::int64_t total = 0;
    std::unordered_map<int, std::int64_t> perColumn;
    std::string subject;
    bool any = false;
    auto finish = [&] {
        std::int64_t product = 1;
        for (const auto& [col, n] : perColumn)
            product *= n;
        total += product;
        perColumn.clear();
    };
    while (st.Step()) {
        const auto s = st.ColumnText(0);
        if (!any || s != subject) {
            if (any) finish();
            subject.assign(s);
            any = true;
        }
        auto it = ColumnOf.find(std::string(st.ColumnText(1)));
        if (it != ColumnOf.end()) ++perColumn[it->second];
    }
    if (any) finish();
    return total;
}

void TRelationalStrategy::OpenRows() {
    CloseRows();
    Group();
    MapColumns();
    Rows = Query.Prepare("select subject,predicate,object from t_group order by rowid");
    Ahead = Rows.Step();
    HasRow = LoadBlock();
}

void TRelationalStrategy::CloseRows() {
    Rows.Close();
    Ahead = HasRow = false;
    for (int c : Touched)
        Block[static_cast<size_t>(c)] = {};
    Touched.clear();
}

bool TRelationalStrategy::LoadBlock() {
    for (int c : Touched) {
        Block[static_cast<size_t>(c)].Groups.clear();
        Block[static_cast<size_t>(c)].Current = 0;
    }
    Touched.clear();
    if (!Ahead) return false;
    Subject.assign(Rows.ColumnText(0));
    std::string predicate;
    do {
        predicate.assign(Rows.ColumnText(1));
        auto it = ColumnOf.find(predicate);
        if (it != ColumnOf.end()) {
            auto& col = Block[static_cast<size_t>(it->second)];
            if (col.Groups.empty()) Touched.push_back(it->second);
            col.Groups.emplace_back(Rows.ColumnText(2));
        }
        Ahead = Rows.Step();
    } while (Ahead && Rows.ColumnText(0) == Subject);
    // Combinations count up like digits, the last column fastest.
    std::sort(Touched.begin(), Touched.end());
    return true;
}

void TRelationalStrategy::MoveNextRow() {
    if (!HasRow) return;
    for (auto it = Touched.rbegin(); it != Touched.rend(); ++it) {
        auto& col = Block[static_cast<size_t>(*it)];
        if (++col.Current < col.Groups.size()) return;
        col.Current = 0;
    }
    HasRow = LoadBlock();
}

void TRelationalStrategy::MoveFirstRow() {
    OpenRows();
}

void TRelationalStrategy::ReadRow(std::vector<std::string>& row) {
    if (!HasRow) {
        row.clear();
        return;
    }
    row.resize(Columns.size());
    row[0] = Subject;
    for (size_t i = 1; i < row.size(); ++i)
        row[i].clear();
    for (int c : Touched) {
        const auto& col = Block[static_cast<size_t>(c)];
        row[static_cast<size_t>(c)] = col.Groups[col.Current];
    }
}

void TRelationalStrategy::LoadPreview(std::int64_t limit) {
    PreviewRows.clear();
    OpenRows();
    std::vector<std::string> row;
    while (HasRow && static_cast<std::int64_t>(PreviewRows.size()) < limit) {
        ReadRow(row);
        PreviewRows.push_back(row);
        MoveNextRow();
    }
    CloseRows();
}

} // namespace quandrel
