/*
 * The table of command-line parameters and the --help text made from it. The table is built once,
 * on first use, and every caller gets that same list. It gives each name, its alias, its value
 * form, its help and its group. The usage text, the list of known names and the load handler's own
 * names all read this table. So a parameter added here is accepted by the parser, shown in --help
 * and counted as a load choice, with nothing else to change. CmdLineParamHelp formats one group
 * into aligned, wrapped lines.
 */
#include "cmdline/CmdLineParams.h"

#include "rdf/loaders/RdfLoaderFactory.h"

#include <algorithm>

namespace quandrel {

// A function-local static: it is built on the first call, and that build is thread-safe in C++11.
// LoadableRdfExtensionsText is therefore read only once per process. The order of the entries is
// the order --help prints them in.
const std::vector<TCmdLineParam>& CmdLineParamTable() {
    using G = TCmdLineParamGroup;
    static const std::vector<TCmdLineParam> table = {
        {"source", "", "<file|url|folder>",
         "an RDF file (" + LoadableRdfExtensionsText() +
             "; any other extension is read as RDF/XML), an http(s) address, or a folder whose files "
             "all go into the table",
         G::Load},
        {"table", "", "[schema.]<name>", "the target table (schema: the server's current one)", G::Load},
        {"schema", "", "<name>",
         "Tables: the schema that receives a table per class (it must exist)", G::Load},
        {"datamode", "", "Quads|S-P-O|Relational|Tables",
         "Quads (the default): one row per statement exactly as read, in subject, predicate, object, "
         "object_datatype, object_lang, graph_name; S-P-O: one row per statement with short names; "
         "Relational: one row per subject; Tables: the whole graph into schema=, a table per class "
         "(one row per subject, a column per predicate, arrays for several values)",
         G::Load},
        {"class", "", "<iri>", "Relational: only subjects of this class (quandrel-rdf FILE classes)",
         G::Load},
        {"classes", "", "<iri>[,<iri>]",
         "Tables: only these classes get a table (default: every class, and untyped for subjects "
         "without one)",
         G::Load},
        {"fk", "", "1",
         "Tables: a foreign key where every object of a column is a subject of one table", G::Load},
        {"contexts", "", "<folder>", "Quads: local JSON-LD context files, used before fetching one",
         G::Load},
        {"loadtype", "", "Append|Replace|Update|Upsert",
         "how rows are written (default Append); Update and Upsert need key=. Tables: Append creates "
         "the tables and refuses an existing one, Replace drops and creates them again, Upsert merges "
         "the rows by subject into them",
         G::Load},
        {"key", "", "<column>[,<column>]", "primary key of a new table; the key column of Update/Upsert",
         G::Load},
        {"filter", "", "<mask>[;<mask>]", "folder: the files taken (default *.*)", G::Load},
        {"recursive", "", "1", "folder: subfolders too", G::Load},
        {"partial", "", "1",
         "load into an existing table even when fewer than half of the source columns map "
         "(Replace/Update/Upsert refuse it)",
         G::Load},
        {"errors", "", "<n>",
         "bad rows allowed before the run stops (default 50, 0 = no limit); they go to "
         "SOURCE_TABLE_bad.txt beside the source",
         G::Load},
        {"save_session", "", "<file>",
         "save the session run (.rif, or .rin for a folder); session=<file> runs the same load again "
         "(with the logon; a password only when given as postgres_password=, scrambled, the file "
         "owner-only)",
         G::Load},
        {"session", "", "<file.rif|file.rin>",
         "run a saved session (its [TargetDB] section may hold the logon)", G::SavedWork},
        {"workspace", "", "<file.xtw>", "run every session listed in the workspace, one path a line",
         G::SavedWork},
        {"dest_sql", "", "<file.sql>", "run an SQL script on the target database", G::SavedWork},
        {"sql", "", "<file.sql>",
         "run an SQL script on the source database, else the target (here: the target)", G::SavedWork},
        {"source_sql", "", "<file.sql>",
         "refused: it runs a script on a source database, and this program's sources are files (use "
         "dest_sql= or sql=)",
         G::SavedWork},
        {"logfile", "", "<file>",
         "append the run's log lines to this file (warnings, errors and the summary of a run not ended "
         "cleanly also go to standard error)",
         G::LogAndLogon},
        {"postgres_server", "server", "<host>", "PostgreSQL logon by parameters", G::LogAndLogon},
        {"postgres_port", "port", "<port>", "", G::LogAndLogon},
        {"postgres_database", "database", "<name>", "", G::LogAndLogon},
        {"postgres_username", "username", "<user>", "", G::LogAndLogon},
        {"postgres_password", "password", "<password>",
         "other local users can read it in the process list: prefer the PGPASSWORD environment variable "
         "or ~/.pgpass",
         G::LogAndLogon},
        {"postgres_unicode", "unicode", "<0|1>", "", G::LogAndLogon},
    };
    return table;
}

// Each parameter of the group gets one entry. The entry starts with "  name=value". Its help
// begins at column 32 and is wrapped word by word so that no line reaches 100 characters.
// Continuation lines are indented to column 32.
std::string CmdLineParamHelp(TCmdLineParamGroup group) {
    constexpr std::size_t column = 32; // where the help text starts
    constexpr std::size_t width = 100; // lines are wrapped before this
    std::string out;
    for (const auto& p : CmdLineParamTable()) {
        if (p.Group != group) continue;
        std::string line = "  " + p.Name + "=" + p.Value;
        std::string help = p.Help;
        // An alias goes first in the help text. For example, postgres_port has no help of its own,
        // so its text becomes just "(or port=)".
        if (!p.Alias.empty()) help = "(or " + p.Alias + "=)" + (help.empty() ? "" : " " + help);
        // A name that needs more than 31 characters gets a line to itself, and its help starts on
        // the next line. For example, "  loadtype=Append|Replace|Update|Upsert" is 39 characters
        // long. A name of 31 characters or fewer still leaves at least one space before column 32.
        if (line.size() + 1 > column) {
            out += line + "\n";
            line.clear();
        }
        // Pads a short name line, or fills an empty one, with spaces up to column 32, where the
        // first word of the help goes.
        line.resize(column, ' ');
        std::size_t start = 0;
        bool first = true;
        while (start < help.size()) {
            std::size_t end = help.find(' ', start);
            if (end == std::string::npos) end = help.size();
            const std::string word = help.substr(start, end - start);
            // The first word of a line is always added, even when it alone passes the width. This
            // keeps a very long word from looping onto empty lines. Any later word is added only
            // while the line stays at 99 characters or fewer.
            if (!first && line.size() + 1 + word.size() >= width) {
                out += line + "\n";
                line.assign(column, ' ');
                first = true;
            }
            line += (first ? "" : " ") + word;
            first = false;
            // The help is split at single spaces. The last word runs to the end of the help, after
            // which start passes help.size() and the loop ends.
            start = end + 1;
        }
        // Drops the padding of an entry that has no help at all, so that line ends right after the
        // value.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

} // namespace quandrel
