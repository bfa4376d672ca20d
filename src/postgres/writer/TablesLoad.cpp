/*
 * Runs a graph load in stages. TPassSink feeds the profile pass into a TSourceProfile, from which
 * the plan comes. CheckExisting matches the plan's table names against the schema. The rows pass
 * writes each table's rows into TSpoolFile pairs in a temporary folder: first occurrences and
 * subjects that came back. Write copies those spools in one transaction, straight into new tables
 * or through staging tables merged by subject. A stop is thrown as TLoadStopped from the sink or
 * the copy loop and becomes false from Run, while TFolderRemover deletes the spool folder on every
 * way out.
 */
#include "postgres/writer/TablesLoad.h"

#include "base/Exception.h"
#include "base/Places.h"
#include "base/SqlQuote.h"
#include "base/StrUtil.h"
#include "postgres/client/PgConnection.h"
#include "textio/ProgressMonitor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace quandrel {

namespace fs = std::filesystem;

namespace {

// Thrown through the readers when a stop is asked for; Run turns it into "stopped".
struct TLoadStopped {};

// Counts the statements on their way to the pass's sink, reports progress and notices a stop.
class TPassSink : public TRdfSink {
public:
    // Stop may be null and progress may be empty; Check tests both before use.
    TPassSink(TRdfSink& next, const std::atomic<bool>* stop, std::function<void(std::int64_t)> progress)
        : Next(next), Stop(stop), Progress(std::move(progress)) {}
    void Statement(const TRdfStatement& st) override {
        // The mask makes Check run at counts 4096, 8192 and so on, so the stop flag and the clock
        // are read once per 4096 statements, not per statement.
        if ((++Count & 4095) == 0) Check();
        // Without a prefix, or with no blank node at either end, the statement goes on unchanged
        // and uncopied.
        if (BlankPrefix.empty() ||
            (st.Subject.Kind != TTermKind::BlankNode && st.Object.Kind != TTermKind::BlankNode)) {
            Next.Statement(st);
            return;
        }
        // Only the copy is rewritten, so the reader's statement stays as read.
        TRdfStatement scoped = st;
        Scope(scoped.Subject, SubjectLabel);
        Scope(scoped.Object, ObjectLabel);
        Next.Statement(scoped);
    }
    // Blank-node labels are the file's own: with several files each file's labels get a prefix
    // of their own, so _:b0 of one file is not _:b0 of the next. Empty: labels as read.
    std::string BlankPrefix;
    void Diagnostic(const TRdfDiagnostic& d) override { Next.Diagnostic(d); }
    void Prefix(std::string_view name, std::string_view iri) override { Next.Prefix(name, iri); }
    void Base(std::string_view iri) override { Next.Base(iri); }
    // Progress goes out at most once per 200 ms, and always at the first Check that has a
    // callback, since Last starts far in the past.
    void Check() {
        if (Stop && Stop->load()) throw TLoadStopped{};
        const double now = NowTickMs();
        if (Progress && now - Last >= 200) {
            Last = now;
            Progress(Count);
        }
    }
    // This counts across every file of the pass; switching files changes only BlankPrefix.
    std::int64_t Count = 0;

private:
    // Only blank nodes are rewritten, for example prefix "f2_" and label "b0" give "f2_b0".
    // Subject and object use separate buffers, so rewriting the object cannot disturb the
    // subject's label.
    void Scope(TRdfTerm& term, std::string& label) const {
        if (term.Kind != TTermKind::BlankNode) return;
        label.assign(BlankPrefix);
        label.append(term.Value);
        term.Value = label;
    }
    std::string SubjectLabel, ObjectLabel;
    TRdfSink& Next;
    const std::atomic<bool>* Stop;
    std::function<void(std::int64_t)> Progress;
    // The value is low enough that the first Check with a callback always reports.
    double Last = -1e18;
};

// One table's rows in COPY text form, buffered, in a file of the spool folder.
class TSpoolFile {
public:
    // Flushes and closes a file still open.
    ~TSpoolFile() { Close(); }
    // The file is created at the first row, so a table with no rows in this spool gets no file and
    // Rows stays 0, which copySpool uses to skip it. The buffer goes to disk once it reaches 64
    // KiB (65536 bytes).
    void Add(const TTablesRows::TRow& row) {
        if (!File) Open();
        TTablesRows::AppendCopyLine(Buffer, row);
        ++Rows;
        if (Buffer.size() >= (64u << 10)) Flush();
    }
    // File is cleared before the failure is raised, so a later Close, including the destructor's,
    // does nothing.
    void Close() {
        if (!File) return;
        Flush();
        const bool failed = std::fclose(File) != 0;
        File = nullptr;
        if (failed) throw Exception("Cannot write the spool file " + Path + ": " + std::strerror(errno));
    }
    std::string Path;
    std::int64_t Rows = 0;

private:
    void Open() {
        File = std::fopen(Path.c_str(), "wb");
        if (!File) throw Exception("Cannot create the spool file " + Path + ": " + std::strerror(errno));
    }
    void Flush() {
        if (Buffer.empty()) return;
        if (std::fwrite(Buffer.data(), 1, Buffer.size(), File) != Buffer.size())
            throw Exception("Cannot write the spool file " + Path + ": " + std::strerror(errno));
        Buffer.clear();
    }
    std::FILE* File = nullptr;
    std::string Buffer;
};

// The first cell of line n (from 1) of a spool file, unescaped: the subject of a refused row.
std::string SubjectOfLine(const std::string& path, std::int64_t n) {
    // If the file has fewer than n lines the result is empty, and the caller then names no
    // subject.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (std::int64_t i = 0; i < n; ++i)
        if (!std::getline(in, line)) return {};
    // With no tab the whole line is the cell, since find gives npos.
    std::string cell = line.substr(0, line.find('\t')), out;
    // Reverses COPY text escaping: \t, \n and \r become the control characters, and any other
    // escaped character is kept as itself ("\\\\" gives "\\"). A lone trailing backslash stays.
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] != '\\' || i + 1 == cell.size()) {
            out.push_back(cell[i]);
            continue;
        }
        const char e = cell[++i];
        out.push_back(e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e);
    }
    return out;
}

// "line N" of a COPY error's context, 0 when there is none.
std::int64_t CopyLineOf(const std::string& message) {
    const std::size_t p = message.find("COPY ");
    if (p == std::string::npos) return 0;
    const std::size_t l = message.find(", line ", p);
    if (l == std::string::npos) return 0;
    // The 7 skips ", line ". Text with no digits there gives 0, as if there were no line.
    return std::atoll(message.c_str() + l + 7);
}

// Removes the spool folder when the load ends, however it ends.
struct TFolderRemover {
    std::string Path;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~TFolderRemover() {
        if (Path.empty()) return;
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
};

// Joins with ", "; an empty vector gives "".
std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

std::string ColumnList(const TTablesTable& t) {
    std::string out;
    for (const auto& c : t.Columns)
        out += (out.empty() ? "" : ", ") + PgQuoteIdent(c.Name);
    return out;
}

} // namespace

// One file keeps its labels; with several, file index 1 gets "f2_". Both passes use this, so the
// profile and the rows see the same labels.
std::string TTablesLoad::BlankPrefixOf(std::size_t file) const {
    return Files.size() > 1 ? "f" + std::to_string(file + 1) + "_" : std::string();
}

// Indexed by the plan's table index: Rows holds each subject's first rows, Merged holds rows
// routed with the merged flag. Overflowed copies rows.Overflowed() and forces staging in Write.
struct TTablesLoad::TImpl {
    std::vector<TSpoolFile> Rows, Merged; // per table
    bool Overflowed = false;
};

TTablesLoad::TTablesLoad(TPgConnection& conn) : Conn(conn) {}
TTablesLoad::~TTablesLoad() = default;

// Only the three short names are spelled out; other types pass as they are, and arrays get "[]",
// e.g. an array of timestamptz gives "timestamp with time zone[]". The comparison in CheckExisting
// is exact, so any other spelling must already match format_type's.
std::string TTablesLoad::FormatType(const TTablesColumn& column) {
    std::string type = column.SqlType;
    if (type == "timestamp")
        type = "timestamp without time zone";
    else if (type == "time")
        type = "time without time zone";
    else if (type == "timestamptz")
        type = "timestamp with time zone";
    return column.Array ? type + "[]" : type;
}

// mkdtemp replaces the XXXXXX in place, hence the writable pattern.data(). The remover exists
// before the try, so the folder goes on success, on a stop and on any exception. Only TLoadStopped
// is caught here; every other exception leaves Run.
bool TTablesLoad::Run() {
    if (Files.empty()) throw Exception("No file to load.");
    std::string base = TempFolder.empty() ? TPlaces::AppDataFolder() + "/temp" : TempFolder;
    TPlaces::ForceFolder(base);
    std::string pattern = base + "/tables-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw Exception("Cannot create a spool folder in " + base + ": " + std::strerror(errno));
    TFolderRemover remover{pattern};
    SpoolFolder = pattern;
    try {
        {
            // the profile goes before the rows pass: the two passes never hold memory together
            TSourceProfile profile;
            Profile(profile);
            Plan = TTablesPlan::FromProfile(profile, Options);
            // The message names each class of Plan.NotFound and every class the profile saw, or
            // "none".
            if (!Plan.NotFound.empty()) {
                std::string classes;
                for (const auto& c : profile.Classes())
                    classes += (classes.empty() ? "" : ", ") + c.Class;
                throw Exception("No subject of class " + Joined(Plan.NotFound) +
                                " in the source (its classes: " +
                                (classes.empty() ? std::string("none") : classes) + ").");
            }
        }
        if (Plan.Tables.empty()) throw Exception("No statement to load: the source holds no subject.");
        // CheckExisting runs before Spool, so a refusal comes before the files are read a second
        // time.
        CheckExisting();
        TImpl m;
        Spool(m);
        Write(m);
    } catch (const TLoadStopped&) {
        return false;
    }
    return true;
}

void TTablesLoad::Profile(TSourceProfile& profile) {
    TPassSink sink(profile, StopFlag, [this](std::int64_t n) {
        if (OnProgress) OnProgress("profile", n);
    });
    // the load pass reports what the readers say; here it would be said twice
    for (std::size_t f = 0; f < Files.size(); ++f) {
        // Must match the prefix of the rows pass, or blank subjects of the plan would not match
        // the rows.
        sink.BlankPrefix = BlankPrefixOf(f);
        ReadRdfFile(Files[f], sink);
    }
    // A last Check catches a stop, and sends progress, after the last multiple of 4096.
    sink.Check();
    profile.Finish();
    if (OnInfo)
        OnInfo("Profile: " + std::to_string(profile.StatementCount) + " statements, " +
               std::to_string(profile.Classes().size()) + " classes, " +
               std::to_string(profile.SubjectCount) + " subjects");
}

// Builds a PostgreSQL array literal for $2, escaping quote and backslash: the names a and b"c give
// {"a","b\"c"}. The schema is compared with nspname exactly, without case folding.
void TTablesLoad::CheckExisting() {
    Existed.assign(Plan.Tables.size(), false);
    std::string names = "{";
    for (std::size_t t = 0; t < Plan.Tables.size(); ++t) {
        std::string n = Plan.Tables[t].Name;
        std::string quoted = "\"";
        for (char c : n)
            quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        names += (t ? "," : "") + quoted + "\"";
    }
    names += "}";
    // any relation of that name (a view, a sequence) stands in the way of CREATE TABLE too
    TPgResult r =
        Conn.Exec("SELECT c.relname, c.relkind::text FROM pg_class c JOIN pg_namespace n ON n.oid = "
                  "c.relnamespace WHERE n.nspname = $1 AND c.relname = ANY($2::text[]) ORDER BY 1",
                  {Schema, names});
    std::vector<std::string> found;
    for (std::int64_t i = 0; i < r.RowCount(); ++i) {
        const std::string name = r.Value(i, 0);
        const int t = Plan.FindByName(name);
        if (t < 0) continue;
        // relkind "r" is an ordinary table and "p" a partitioned one. Anything else is refused in
        // every mode.
        if (r.Value(i, 1) != "r" && r.Value(i, 1) != "p")
            throw Exception("Table " + Schema + "." + name + " of the class " + Plan.Tables[t].Class +
                            " cannot be created: " + Schema + "." + name + " exists and is not a table.");
        Existed[static_cast<std::size_t>(t)] = true;
        found.push_back(Schema + "." + name);
    }
    if (found.empty()) return;
    // Create refuses here. Replace returns after the next line and drops in Write. Merge goes on
    // to compare columns.
    if (Mode == TTablesLoadMode::Create)
        throw Exception("The table" + std::string(found.size() > 1 ? "s " : " ") + Joined(found) +
                        (found.size() > 1 ? " already exist" : " already exists") +
                        ": nothing was loaded. Give loadtype=Replace to replace the tables of the graph, or "
                        "loadtype=Upsert to merge the rows by subject.");
    if (Mode != TTablesLoadMode::Merge) return;
    for (std::size_t t = 0; t < Plan.Tables.size(); ++t) {
        if (!Existed[t]) continue;
        const TTablesTable& table = Plan.Tables[t];
        // regclass is built from quoted names, so mixed case survives; attnum > 0 leaves out
        // system columns.
        TPgResult cols = Conn.Exec(
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
            "WHERE a.attrelid = ($1 || '.' || $2)::regclass AND a.attnum > 0 AND NOT a.attisdropped",
            {PgQuoteIdent(Schema), PgQuoteIdent(table.Name)});
        std::vector<std::string> wrong;
        // Each plan column must exist with the same type string, e.g. "age integer (is bigint)" or
        // "(missing)". Columns only the table has are not checked.
        for (const TTablesColumn& c : table.Columns) {
            std::string has;
            for (std::int64_t i = 0; i < cols.RowCount(); ++i)
                if (cols.Value(i, 0) == c.Name) has = cols.Value(i, 1);
            if (has != FormatType(c))
                wrong.push_back(c.Name + " " + FormatType(c) +
                                (has.empty() ? " (missing)" : " (is " + has + ")"));
        }
        if (!wrong.empty())
            throw Exception("Table " + Schema + "." + table.Name +
                            " exists with other columns than the graph gives: " + Joined(wrong) +
                            ". Nothing was loaded; give loadtype=Replace to create it again.");
    }
}

// Spool files are named by table index, e.g. "3.rows" and "3.merged".
void TTablesLoad::Spool(TImpl& m) {
    const std::size_t n = Plan.Tables.size();
    m.Rows.resize(n);
    m.Merged.resize(n);
    for (std::size_t t = 0; t < n; ++t) {
        m.Rows[t].Path = SpoolFolder + "/" + std::to_string(t) + ".rows";
        m.Merged[t].Path = SpoolFolder + "/" + std::to_string(t) + ".merged";
    }
    TTablesRows rows(Plan);
    rows.OnRow = [&](std::size_t t, const TTablesRows::TRow& row, bool merged) {
        (merged ? m.Merged[t] : m.Rows[t]).Add(row);
    };
    // Rejected values are warned while RejectedCount is at most 100, with the note once at 101,
    // and only counted after that.
    constexpr std::int64_t kShown = 100;
    rows.OnRejected = [&](const TRdfDiagnostic& d) {
        if (rows.RejectedCount <= kShown && OnWarn) OnWarn("Rejected: " + d.ToString());
        if (rows.RejectedCount == kShown + 1 && OnWarn)
            OnWarn("More values are rejected; only their count is given below.");
    };
    // Only non-warning diagnostics count as skipped statements. The first 100 diagnostics of
    // either kind are shown.
    rows.OnDiagnostic = [&](const TRdfDiagnostic& d) {
        if (!d.Warning) ++SkippedStatements;
        if (rows.DiagnosticCount <= kShown && OnWarn) OnWarn(d.ToString());
    };
    TPassSink sink(rows, StopFlag, [this](std::int64_t c) {
        if (OnProgress) OnProgress("rows", c);
    });
    for (std::size_t f = 0; f < Files.size(); ++f) {
        rows.FileName = Files[f];
        sink.BlankPrefix = BlankPrefixOf(f);
        ReadRdfFile(Files[f], sink);
    }
    sink.Check();
    // Finish runs before the spools close, so anything it still hands to OnRow lands in the files.
    // Close flushes and raises on a write failure.
    rows.Finish();
    for (auto& s : m.Rows)
        s.Close();
    for (auto& s : m.Merged)
        s.Close();
    Statements = rows.StatementCount;
    RejectedValues = rows.RejectedCount;
    RowsPerTable = rows.RowsPerTable;
    MergedPerTable = rows.MergedPerTable;
    for (std::size_t t = 0; t < n; ++t)
        RowsMade += RowsPerTable[t];
    // An overflow sends every table's rows through a staging merge in Write, even for new tables.
    m.Overflowed = rows.Overflowed();
}

// Runs everything inside one TPgTransaction. The helper lambdas below share copied and
// lastProgress across all tables.
void TTablesLoad::Write(TImpl& m) {
    const std::string schema = PgQuoteIdent(Schema);
    auto qualified = [&](const TTablesTable& t) { return schema + "." + PgQuoteIdent(t.Name); };
    // Counts newline bytes, i.e. COPY lines, cumulative over every spool copied.
    std::int64_t copied = 0;
    double lastProgress = -1e18;

    // COPY of a spool file into a table (or a staging table), its refusal named by table and row.
    auto copySpool = [&](const TSpoolFile& spool, const std::string& into, const TTablesTable& table) {
        // An empty spool has no file, so nothing is opened.
        if (spool.Rows == 0) return;
        std::FILE* f = std::fopen(spool.Path.c_str(), "rb");
        if (!f) throw Exception("Cannot read the spool file " + spool.Path + ": " + std::strerror(errno));
        // Closes the file on every exit, including a throw from COPY.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, &std::fclose);
        try {
            TPgCopyIn copy(Conn, "COPY " + into + " (" + ColumnList(table) + ") FROM STDIN");
            // One 256 KiB buffer is reused; substr sends only the bytes read.
            std::string chunk(256u << 10, '\0');
            std::size_t got;
            while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
                if (StopFlag && StopFlag->load()) throw TLoadStopped{};
                copy.PutData(chunk.substr(0, got));
                // Counting over the read bytes only, so stale bytes beyond got in the buffer are
                // ignored.
                copied += std::count(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got), '\n');
                const double now = NowTickMs();
                if (OnProgress && now - lastProgress >= 200) {
                    lastProgress = now;
                    OnProgress("copy", copied);
                }
            }
            copy.Finish();
        } catch (const EPgError& e) {
            // Each spool goes in one COPY from its first line, so the server's line number is the
            // spool file's line.
            const std::int64_t line = CopyLineOf(e.ServerMessage());
            const std::string subject = line > 0 ? SubjectOfLine(spool.Path, line) : std::string();
            throw Exception("Table " + Schema + "." + table.Name + " (class " + table.Class +
                            "): the server refused " +
                            (subject.empty() ? std::string("its rows") : "the row of subject " + subject) +
                            ": " + e.ServerMessage());
        }
    };
    // Rows of a staging table merged into the table by subject, one occurrence of a subject a
    // pass. within: rows of this load that came back (arrays appended, a scalar kept when the
    // table has one, a differing later value rejected); else rows of a new load (its values win).
    auto mergeStage = [&](const std::string& stage, const TTablesTable& table, bool within) {
        // The first column is left out of SET; the conflict target is subject. Not within: a
        // non-null new value wins and null keeps the old. Within: arrays are concatenated, and
        // scalars keep the table's non-null value, filled from the new one only when null.
        const std::string target = qualified(table);
        std::string cols = ColumnList(table), sets;
        std::vector<const TTablesColumn*> scalars;
        for (std::size_t c = 1; c < table.Columns.size(); ++c) {
            const TTablesColumn& col = table.Columns[c];
            const std::string q = PgQuoteIdent(col.Name);
            sets += (sets.empty() ? "" : ", ") + q + " = ";
            if (!within)
                sets += "coalesce(EXCLUDED." + q + ", q_t." + q + ")";
            else if (col.Array)
                sets += "array_cat(q_t." + q + ", EXCLUDED." + q + ")";
            else
                sets += "coalesce(q_t." + q + ", EXCLUDED." + q + ")";
            if (within && !col.Array) scalars.push_back(&col);
        }
        // row_number over subject, ordered by q_seq (COPY order), picks the k-th occurrence of
        // each subject for pass k. A single INSERT ... ON CONFLICT cannot update the same row
        // twice. A subject staged three times is written in passes 1 to 3; pass 4 affects no row
        // and ends the loop.
        for (int pass = 1;; ++pass) {
            const std::string source =
                "(SELECT *, row_number() OVER (PARTITION BY subject ORDER BY q_seq) AS q_n FROM " + stage +
                ") q_x";
            const std::string chosen = "q_x.q_n = " + std::to_string(pass);
            // Before each pass, finds scalar values that coalesce will drop: both sides non-null
            // and different, compared as text. With the table holding "30" and the pass "31", one
            // warning is given and RejectedValues grows by 1. The result columns are subject,
            // column name, dropped value, kept value.
            if (!scalars.empty()) {
                std::string sql;
                for (const TTablesColumn* col : scalars) {
                    const std::string q = PgQuoteIdent(col->Name);
                    sql += std::string(sql.empty() ? "" : " UNION ALL ") + "SELECT q_x.subject, " +
                           PgQuoteLiteral(col->Name) + ", q_x." + q + "::text, q_t." + q + "::text FROM " +
                           source + " JOIN " + target + " q_t ON q_t.subject = q_x.subject WHERE " + chosen +
                           " AND q_x." + q + " IS NOT NULL AND q_t." + q + " IS NOT NULL AND q_x." + q +
                           " IS DISTINCT FROM q_t." + q;
                }
                TPgResult r = Conn.Exec(sql);
                for (std::int64_t i = 0; i < r.RowCount(); ++i) {
                    ++RejectedValues;
                    if (OnWarn)
                        OnWarn("Rejected: a second value \"" + r.Value(i, 2) +
                               "\" for the single-valued column " + r.Value(i, 1) + " of table " +
                               table.Name + " of " + r.Value(i, 0) + " (it keeps \"" + r.Value(i, 3) + "\")");
                }
            }
            // A table with only the first column still needs an update, so AffectedRows counts
            // conflicting rows and the loop does not stop early.
            if (sets.empty()) sets = "subject = EXCLUDED.subject";
            TPgResult r =
                Conn.Exec("INSERT INTO " + target + " AS q_t (" + cols + ") SELECT " + cols + " FROM " +
                          source + " WHERE " + chosen + " ON CONFLICT (subject) DO UPDATE SET " + sets);
            if (r.AffectedRows() == 0) break;
        }
    };
    // The table's checks come along, so a row it would refuse is refused in the COPY, by its line.
    auto stageOf = [&](std::size_t t, const char* kind) {
        // The names are per kind and table, e.g. "q_rows_3". ON COMMIT DROP removes them at
        // commit.
        const std::string stage = "q_" + std::string(kind) + "_" + std::to_string(t);
        Conn.Exec("CREATE TEMP TABLE " + stage + " (LIKE " + qualified(Plan.Tables[t]) +
                  " INCLUDING DEFAULTS INCLUDING CONSTRAINTS) ON COMMIT DROP");
        // q_seq is not in ColumnList, so COPY fills it in line order, which the merge's ordering
        // relies on.
        Conn.Exec("ALTER TABLE " + stage + " ADD COLUMN q_seq bigserial");
        return stage;
    };

    try {
        TPgTransaction tx(Conn);
        // All existing tables of the plan are dropped in one statement.
        if (Mode == TTablesLoadMode::Replace) {
            std::string drop;
            for (std::size_t t = 0; t < Plan.Tables.size(); ++t)
                if (Existed[t]) drop += (drop.empty() ? "" : ", ") + qualified(Plan.Tables[t]);
            if (!drop.empty()) {
                Conn.Exec("DROP TABLE " + drop);
                if (OnInfo) OnInfo("Dropped " + drop);
            }
        }
        // Existing tables in Merge mode keep their definition; every other table is created,
        // possibly by several statements.
        for (std::size_t t = 0; t < Plan.Tables.size(); ++t) {
            if (Existed[t] && Mode == TTablesLoadMode::Merge) continue;
            try {
                for (const auto& sql : Plan.CreateSql(Schema, t))
                    Conn.Exec(sql);
            } catch (const EPgError& e) {
                throw Exception("Table " + Schema + "." + Plan.Tables[t].Name + " (class " +
                                Plan.Tables[t].Class + ") cannot be created: " + e.ServerMessage());
            }
            if (OnInfo)
                OnInfo("Created table " + Schema + "." + Plan.Tables[t].Name + " for " +
                       Plan.Tables[t].Class);
        }
        for (std::size_t t = 0; t < Plan.Tables.size(); ++t) {
            const TTablesTable& table = Plan.Tables[t];
            const bool upsert = Existed[t] && Mode == TTablesLoadMode::Merge;
            // A new table without overflow takes its rows by a plain COPY. An existing Merge table
            // merges with new values winning; an overflowed new table merges as rows of this load.
            if (!upsert && !m.Overflowed) {
                copySpool(m.Rows[t], qualified(table), table);
            } else if (m.Rows[t].Rows > 0) {
                // a subject past the tracking bound may come twice as a first row
                const std::string stage = stageOf(t, "rows");
                copySpool(m.Rows[t], stage, table);
                try {
                    mergeStage(stage, table, !upsert);
                } catch (const EPgError& e) {
                    throw Exception("Table " + Schema + "." + table.Name + " (class " + table.Class +
                                    "): the rows could not be merged: " + e.ServerMessage());
                }
            }
            // Rows of subjects that came back always merge as rows of this load, after the first
            // rows are in.
            if (m.Merged[t].Rows > 0) {
                const std::string stage = stageOf(t, "merged");
                copySpool(m.Merged[t], stage, table);
                try {
                    mergeStage(stage, table, true);
                } catch (const EPgError& e) {
                    throw Exception(
                        "Table " + Schema + "." + table.Name + " (class " + table.Class +
                        "): the rows of subjects that came back could not be merged: " + e.ServerMessage());
                }
            }
            // Counts first-row spool lines only, not merged ones.
            RowsWritten += m.Rows[t].Rows;
            if (OnInfo)
                OnInfo(
                    "Table " + Schema + "." + table.Name + ": " + std::to_string(m.Rows[t].Rows) + " rows" +
                    (m.Merged[t].Rows ? ", " + std::to_string(m.Merged[t].Rows) + " merged" : std::string()));
        }
        // Foreign keys come after every table is filled, so referenced rows exist whatever the
        // table order. Existing Merge tables and array columns get none.
        for (std::size_t t = 0; t < Plan.Tables.size(); ++t) {
            if (Existed[t] && Mode == TTablesLoadMode::Merge) continue;
            TTablesTable& table = Plan.Tables[t];
            for (const TTablesColumn& col : table.Columns) {
                if (col.References.empty() || col.Array) continue;
                const int target = Plan.FindByName(col.References);
                const std::string sql = "ALTER TABLE " + qualified(table) + " ADD FOREIGN KEY (" +
                                        PgQuoteIdent(col.Name) + ") REFERENCES " + schema + "." +
                                        PgQuoteIdent(col.References) + " (subject)";
                try {
                    Conn.Exec(sql);
                } catch (const EPgError& e) {
                    throw Exception("The foreign key of column " + col.Name + " of table " + Schema + "." +
                                    table.Name + " to " +
                                    (target >= 0 ? Schema + "." + col.References : col.References) +
                                    " cannot be added: " + e.ServerMessage());
                }
            }
        }
        // A stop that came while the keys were added still discards everything.
        if (StopFlag && StopFlag->load()) throw TLoadStopped{};
        tx.Commit();
    } catch (const EPgError& e) {
        throw Exception("The load into schema " + Schema +
                        " failed and was rolled back: " + e.ServerMessage());
    }
}

} // namespace quandrel
