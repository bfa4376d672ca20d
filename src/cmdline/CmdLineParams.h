#pragma once
// The parameters of the command line, in one table: the parser refuses every name not in it, and
// --help lists them from it, so the two cannot disagree.
#include <string>
#include <vector>

namespace quandrel {

enum class TCmdLineParamGroup { Load, SavedWork, LogAndLogon };

struct TCmdLineParam {
    std::string Name;  // lower case, without "="
    std::string Alias; // a short form, or empty
    std::string Value; // what the value is, as --help shows it ("<file>")
    std::string Help;  // the help text; "\n" starts a continuation line
    TCmdLineParamGroup Group;
};

// Every parameter, in the order --help lists them.
const std::vector<TCmdLineParam>& CmdLineParamTable();

// The parameter lines of --help for one group.
std::string CmdLineParamHelp(TCmdLineParamGroup group);

} // namespace quandrel
