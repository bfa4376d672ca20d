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

namespace {
std::string ColumnKey(std::string_view predicate, std::string_view datatype) {
    std::string key(predicate);
    key.push_back('\0');
    key.append(datatype);
    return key;
}
} // namespace

void TRelationalStrategy::BuildColumns() {
    // Each (predicate, datatype or tag) once, in order of first appearance: every value of a
    // subject has exactly one column, so a subject is exactly one row.
    auto st = SelectTriples("predicate,object_datatype");
    Columns.assign(1, "subject");
    Datatypes.assign(1, "");
    std::unordered_set<std::string> seen;
    while (st.Step()) {
        const auto predicate = st.ColumnText(0);
        const auto datatype = st.ColumnText(1);
        if (seen.insert(ColumnKey(predicate, datatype)).second) {
            Columns.emplace_back(predicate);
            Datatypes.emplace_back(datatype);
        }
    }
    Predicates = Columns;
    Aliases.clear();
    for (const auto& c : Columns)
        Aliases.push_back(ColumnAlias(c));
    MapColumns();
}

void TRelationalStrategy::MapColumns() {
    ColumnOf.clear();
    ColumnCount = Datatypes.size();
    for (size_t i = 1; i < ColumnCount && i < Predicates.size(); ++i)
        ColumnOf.emplace(ColumnKey(Predicates[i], Datatypes[i]), static_cast<int>(i));
    Block.assign(ColumnCount, {});
    Touched.clear();
}

void TRelationalStrategy::Group() {
    if (GroupsValid && GroupedClass == ClassType) return;
    // One pass over the triples in load order, grouping by subject, predicate and datatype
    // (graphs merged) with a hash; subjects keep the order of their first triple, and the objects of a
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
    {
        auto st = SelectTriples("subject,predicate,object,object_datatype");
        while (st.Step()) {
            const std::uint32_t s = subjects.Id(st.ColumnText(0));
            const std::uint32_t p = predicates.Id(st.ColumnText(1));
            const std::uint32_t t = tags.Id(st.ColumnText(3));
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
            ins.Bind(1, subjects.Texts[g.Subject]).Bind(2, predicates.Texts[g.Predicate]).Bind(3, g.Object);
            ins.Bind(4, std::string_view("")).Bind(5, tags.Texts[g.Tag]); // graphs merged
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
    SubjectCount = static_cast<std::int64_t>(subjects.Texts.size());
    GroupsValid = true;
    GroupedClass = ClassType;
}

std::int64_t TRelationalStrategy::CountRows() {
    // One row per subject: the count the converter stops at is exactly the rows read.
    Group();
    return SubjectCount;
}

void TRelationalStrategy::OpenRows() {
    CloseRows();
    Group();
    MapColumns();
    Rows = Query.Prepare("select subject,predicate,object,object_datatype from t_group order by rowid");
    Ahead = Rows.Step();
    HasRow = LoadBlock();
}

void TRelationalStrategy::CloseRows() {
    Rows.Close();
    Ahead = HasRow = false;
    for (int c : Touched)
        Block[static_cast<size_t>(c)].clear();
    Touched.clear();
}

bool TRelationalStrategy::LoadBlock() {
    for (int c : Touched)
        Block[static_cast<size_t>(c)].clear();
    Touched.clear();
    if (!Ahead) return false;
    Subject.assign(Rows.ColumnText(0));
    std::string key;
    do {
        key.assign(Rows.ColumnText(1));
        key.push_back('\0');
        key.append(Rows.ColumnText(3));
        auto it = ColumnOf.find(key);
        if (it != ColumnOf.end()) {
            auto& value = Block[static_cast<size_t>(it->second)];
            if (value.empty()) {
                Touched.push_back(it->second);
            } else {
                value.push_back(',');
            }
            value.append(Rows.ColumnText(2));
        }
        Ahead = Rows.Step();
    } while (Ahead && Rows.ColumnText(0) == Subject);
    return true;
}

void TRelationalStrategy::MoveNextRow() {
    if (!HasRow) return;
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
    row.resize(ColumnCount);
    row[0] = Subject;
    for (size_t i = 1; i < row.size(); ++i)
        row[i].clear();
    for (int c : Touched)
        row[static_cast<size_t>(c)] = Block[static_cast<size_t>(c)];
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
