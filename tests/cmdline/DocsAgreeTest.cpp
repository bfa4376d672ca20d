// What the user reads about the parameters and the file formats agrees with what the programs take:
// quandrel --help, quandrel-rdf --help, both manual pages and the README against the command line's
// parameter table (the one its parser refuses unknown names by) and the loaders' format table.
#include "ProcessTestSupport.h"
#include "cmdline/CmdLineParams.h"
#include "cmdline/DBConvertCmdLineProcessor.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/syntax/RdfUtil.h"
#include "textio/InputStream.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

using namespace quandrel;
using namespace quandrel::test;
namespace fs = std::filesystem;

namespace {

// The text of a manual page with the roff escapes that hide plain text read (\- \& \e).
std::string ManText(const std::string& name) {
    const std::string page = ReadAll(fs::path(QUANDREL_SOURCE_DIR) / "dist/man" / name);
    std::string text;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\\' && i + 1 < page.size()) {
            const char next = page[++i];
            if (next == '-')
                text += '-';
            else if (next == 'e')
                text += '\\';
            else if (next != '&')
                text += std::string("\\") + next;
        } else {
            text += page[i];
        }
    }
    return text;
}

// Runs a built program with its settings and data folders in a scratch folder.
std::string RunProgram(const std::string& program, const std::string& args, int* status) {
    TTempDir dir("quandrel-docs");
    return Capture("env QUANDREL_CONFIG_HOME=" + ShellQuote(dir / "config") + " QUANDREL_DATA_HOME=" +
                       ShellQuote(dir / "data") + " " + ShellQuote(Bin(program)) + " " + args + " 2>&1",
                   status);
}

// The names written as "name=" (lower case, not part of a longer word).
std::set<std::string> ParamsMentioned(const std::string& text) {
    std::set<std::string> names;
    static const std::regex word(R"((^|[^A-Za-z0-9_])([a-z_]+)=)");
    for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it)
        names.insert((*it)[2]);
    return names;
}

bool MentionsExtension(const std::string& text, const std::string& ext) {
    return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_/])\\" + ext + "([^A-Za-z0-9]|$)"));
}

struct TDoc {
    std::string Name, Text;
};

} // namespace

TEST(Docs, ParametersAgreeWithTheParserTable) {
    int status = -1;
    const std::string help = RunProgram("quandrel", "--help", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(help, CmdLineUsage());
    const std::vector<TDoc> docs = {{"quandrel --help", help},
                                    {"quandrel(1)", ManText("quandrel.1")},
                                    {"README.md", ReadAll(fs::path(QUANDREL_SOURCE_DIR) / "README.md")}};
    const auto& names = CmdLineParamNames();
    const std::set<std::string> known(names.begin(), names.end());
    // The arguments of quandrel-rdf, which the README shows too.
    const std::set<std::string> rdfArguments = {"datamode", "class", "limit", "base", "format", "contexts"};
    for (const auto& doc : docs) {
        const auto mentioned = ParamsMentioned(doc.Text);
        for (const auto& name : known)
            EXPECT_TRUE(mentioned.count(name)) << doc.Name << " does not name " << name << "=";
        for (const auto& name : mentioned)
            EXPECT_TRUE(known.count(name) || rdfArguments.count(name))
                << doc.Name << " names " << name << "=, which the program refuses";
    }
    // Each name the parser takes is in the table exactly once.
    EXPECT_EQ(known.size(), names.size());
}

TEST(Docs, FormatsAgreeWithTheLoaderTable) {
    int status = -1;
    const std::string help = RunProgram("quandrel", "--help", &status);
    ASSERT_EQ(status, 0);
    const std::string rdfHelp = RunProgram("quandrel-rdf", "--help", &status);
    ASSERT_EQ(status, 0);
    const std::vector<TDoc> docs = {{"quandrel --help", help},
                                    {"quandrel-rdf --help", rdfHelp},
                                    {"quandrel(1)", ManText("quandrel.1")},
                                    {"quandrel-rdf(1)", ManText("quandrel-rdf.1")},
                                    {"README.md", ReadAll(fs::path(QUANDREL_SOURCE_DIR) / "README.md")}};
    std::vector<std::string> read = LoadableRdfExtensions();
    ASSERT_GE(read.size(), 10u);
    for (const auto& ext : CompressionExtensions())
        read.push_back("." + ext);
    std::vector<std::string> notRead;
    for (const auto& [ext, format] : RdfExtensionFormats())
        if (!HasRdfLoader(format)) notRead.push_back("." + ext);
    for (const auto& doc : docs) {
        for (const auto& ext : read)
            EXPECT_TRUE(MentionsExtension(doc.Text, ext)) << doc.Name << " does not name " << ext;
        // An extension with no loader behind it is no format the program reads.
        for (const auto& ext : notRead)
            EXPECT_FALSE(MentionsExtension(doc.Text, ext)) << doc.Name << " names " << ext;
    }
    // Every extension read gives a loader; the others are refused as such.
    for (const auto& ext : LoadableRdfExtensions())
        EXPECT_TRUE(HasRdfLoader(FormatFromExtension("x" + ext + ".gz"))) << ext;
}

TEST(Docs, BothProgramsTellTheirVersionAlike) {
    int status = -1;
    const std::string quandrel = RunProgram("quandrel", "--version", &status);
    EXPECT_EQ(status, 0) << quandrel;
    const std::string rdf = RunProgram("quandrel-rdf", "--version", &status);
    EXPECT_EQ(status, 0) << rdf;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(quandrel, m, std::regex(R"(quandrel (\d+\.\d+\.\d+)\n)"))) << quandrel;
    EXPECT_EQ(rdf, "quandrel-rdf " + m[1].str() + "\n");
}
