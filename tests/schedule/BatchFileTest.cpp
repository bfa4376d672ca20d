// Batch files and scheduled tasks: the script a batch file is, run by sh with the bare environment a
// scheduler gives, against the private PostgreSQL; and crontab entries through a stand-in crontab
// program that works on a scratch file.
#include "PgTestDb.h"
#include "ProcessTestSupport.h"
#include "schedule/BatchFileCreator.h"
#include "schedule/CronTable.h"
#include "base/Exception.h"
#include "postgres/logon/DBLogonOption.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceSetOptions.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace quandrel;
using namespace quandrel::testing;
namespace fs = std::filesystem;

using namespace quandrel::test;

namespace {

// Returns only the permission bits; st starts zeroed, so a failed stat yields 0.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

struct TScratch {
    fs::path Dir;
    explicit TScratch(const std::string& name) {
        // The process id and test name keep parallel runs and different tests apart, and
        // remove_all first clears anything an earlier run with the same name left behind.
        Dir = fs::temp_directory_path() / ("quandrel_batch_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    ~TScratch() { fs::remove_all(Dir); }
};

// Names no shell may interpret: blanks, quotes, $, backquote, backslash, line end, %.
const std::vector<std::string> NastyTexts = {
    "plain",
    "two words",
    "dollar $HOME and ${X}",
    "back`quote`",
    "double \"quoted\"",
    "single 'quoted'",
    "back\\slash\\",
    "line\nend",
    "percent 50%",
    "$(touch /tmp/quandrel_never)",
    "!bang *star ?q [a]",
};

} // namespace

TEST(BatchFile, ShellDoubleQuoteSurvivesShUnchanged) {
    // Each text goes through ShellDoubleQuote into a printf command, which ShellQuote wraps again
    // for the outer sh -c; printf '%s' prints its argument without treating backslash or %
    // specially, so the output equals the input only if the double quoting kept every character
    // literal.
    for (const auto& text : NastyTexts) {
        std::string out = Capture("sh -c " + ShellQuote("printf '%s' " + ShellDoubleQuote(text)));
        EXPECT_EQ(out, text);
    }
    // The command-substitution entry would have created this file had sh executed it.
    EXPECT_FALSE(fs::exists("/tmp/quandrel_never"));
}

TEST(BatchFile, ValidationTextsInOrderAndNothingWritten) {
    TScratch s("validate");
    TPostgresDBLogonOption bad; // no user: the logon's own message comes first
    struct Case {
        TDBLogonOption* Logon;
        std::string Session, Log, Batch, Error;
    };
    const std::string f = (s.Dir / "x").string();
    // Each case leaves one of session, log and batch file empty, with no logon, and expects that
    // field's message.
    for (const Case& c : std::vector<Case>{
             {nullptr, "", f, f, "Please enter sessoin file name."},
             {nullptr, f, "", f, "Please enter log file name."},
             {nullptr, f, f, "", "Please enter batch file name."},
         }) {
        TLogonBatchOptions o;
        o.TargetLogon = c.Logon;
        o.SessionFile = c.Session;
        o.LogFile = c.Log;
        o.BatchFile = c.Batch;
        EXPECT_FALSE(o.Validate());
        EXPECT_EQ(o.ErrorText, c.Error);
    }
    // With every file name set, the logon without a user is what fails, and its ErrorMessage
    // becomes the options' ErrorText unchanged.
    TLogonBatchOptions o;
    o.TargetLogon = &bad;
    o.SessionFile = o.LogFile = o.BatchFile = f;
    EXPECT_FALSE(o.Validate());
    EXPECT_FALSE(o.ErrorText.empty());
    EXPECT_EQ(o.ErrorText, bad.ErrorMessage);
    // A failed validation writes no file, so the scratch folder stays empty.
    EXPECT_TRUE(fs::is_empty(s.Dir));
}

TEST(BatchFile, ParameterTextShowsSixAsterisksForAnyPassword) {
    TPostgresDBLogonOption logon;
    logon.Username = "loader";
    logon.Server = "db.example";
    logon.Database = "warehouse";
    logon.Port = "5432";
    // The passwords hold quotes, and one would add a postgres_server parameter if pasted in
    // unmasked; each must be absent from the text, which shows six asterisks instead.
    for (std::string pw : {"secret", "with \"quote\" inside", "q\"z", "a\" postgres_server=\"evil"}) {
        logon.Password = pw;
        TLogonBatchOptions o;
        o.TargetLogon = &logon;
        const std::string text = o.GetTargetParamText();
        EXPECT_NE(text.find("postgres_password=\"******\""), std::string::npos) << text;
        EXPECT_EQ(text.find(pw), std::string::npos) << text;
        EXPECT_EQ(o.GetTargetDBType(), "PostgreSQL");
    }
    // MaskPasswordParam rewrites only the value of password="..." and returns a text without one
    // unchanged.
    EXPECT_EQ(MaskPasswordParam("user=\"a\" password=\"pw\" port=\"1\""),
              "user=\"a\" password=\"******\" port=\"1\"");
    EXPECT_EQ(MaskPasswordParam("user=\"a\""), "user=\"a\"");
    // Without a source logon, both type and parameter text are empty strings.
    TLogonBatchOptions none;
    EXPECT_EQ(none.GetSourceDBType(), "");
    EXPECT_EQ(none.GetSourceParamText(), "");
}

TEST(BatchFile, ProposalsAndScriptShape) {
    // Only the extension changes; the blank in the folder name is kept.
    EXPECT_EQ(TBatchFileCreator::ProposedLogFile("/a/b c/s.rif"), "/a/b c/s.log");
    EXPECT_EQ(TBatchFileCreator::ProposedBatchFile("/a/b c/s.rif"), "/a/b c/s.sh");
    TScratch s("shape");
    TBatchOptions o;
    o.ExecutablePath = "/opt/q/quandrel";
    o.SessionFile = (s.Dir / "s.rif").string();
    o.LogFile = (s.Dir / "s.log").string();
    // WriteBatch writes to the given path, here with a .bat name rather than the proposed .sh.
    o.BatchFile = (s.Dir / "s.bat").string();
    ASSERT_TRUE(o.Validate());
    o.WriteBatch();
    const std::string text = ReadAll(o.BatchFile);
    EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
    const std::string line =
        "\"/opt/q/quandrel\"  session=\"" + o.SessionFile + "\" logfile=\"" + o.LogFile + "\"\n";
    // The leading newline makes sure the command starts its own line.
    EXPECT_NE(text.find("\n" + line), std::string::npos) << text;
    // The last occurrence sitting at size minus line length means the text ends with the command
    // line and its newline.
    EXPECT_EQ(text.size() - line.size(), text.rfind(line)); // the command is the last line
    // 0100 is the owner execute bit, needed to run the file as a program.
    EXPECT_NE(ModeOf(o.BatchFile) & 0100, 0u);
    // Writing again replaces the content.
    o.LogFile = (s.Dir / "other.log").string();
    o.WriteBatch();
    EXPECT_NE(ReadAll(o.BatchFile).find("other.log"), std::string::npos);
    EXPECT_EQ(ReadAll(o.BatchFile).find("s.log"), std::string::npos);
}

// A session in a folder whose name holds a blank, a $ and quotes, run by its batch file from sh with
// a scheduler's bare environment: the rows land in the table and the log file is written.
TEST(BatchFile, RunsTheSessionFromShInAWeirdFolder) {
    ASSERT_TRUE(std::getenv("PGHOST")) << "PGHOST not set: run through ./test.sh";
    TScratchDatabase db("h_batch");
    auto conn = db.Connect();
    // The table is created beforehand because the load type is Append; its five text columns take
    // the rows.
    conn->Exec("create table people (subject text, predicate text, object text, graph text, datatype text)");

    TScratch s("run");
    const fs::path home = s.Dir / "home";
    fs::create_directories(home);
    ::setenv("QUANDREL_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("QUANDREL_CONFIG_HOME", (home / "config").c_str(), 1);
    // The folder name holds a blank, a $, double quotes, a single quote and backquotes, so every
    // path in the session and batch files must be quoted for sh.
    const fs::path dir = s.Dir / "my $HOME \"sessions\" it's`x`";
    fs::create_directories(dir);
    const int triples = 25;
    {
        std::ofstream nt(dir / "people.nt");
        // One N-Triples line per person, 25 in all, each expected to become one table row.
        for (int i = 0; i < triples; ++i)
            nt << "<http://ex.org/p" << i << "> <http://xmlns.com/foaf/0.1/name> \"Person " << i << "\" .\n";
    }
    TBrisktalSessionObjectFactory factory;
    auto session = NewSession(factory, TConvertTypeOptions::CreateForType("RdfToTable"));
    auto* src = dynamic_cast<TRdfSourceOptions*>(session->SourceSet->Source.get());
    ASSERT_TRUE(src);
    src->SetItemFile((dir / "people.nt").string());
    src->DataMode = "S-P-O";
    auto* dst = dynamic_cast<TTableDestOptions*>(session->DestSet->Dest.get());
    ASSERT_TRUE(dst);
    dst->Schema.SchemaName = "public";
    dst->Table.SchemaName = "public";
    dst->Table.TableName = "people";
    dst->Table.LoadType = "Append";
    const std::string sessionFile = (dir / "people.rif").string();
    // SaveModels writes the session, with its source and destination settings, to the .rif file
    // inside the odd folder.
    session->SaveModels(sessionFile);

    TPostgresDBLogonOption logon;
    logon.Server = EnvOr("PGHOST", "127.0.0.1");
    logon.Port = EnvOr("PGPORT", "5432");
    logon.Username = EnvOr("PGUSER", "postgres");
    // When PGPASSWORD is unset, a password holding double quotes and a $ is used instead.
    logon.Password = EnvOr("PGPASSWORD", "unused \"pass\" $word");
    logon.Database = db.Name;
    TLogonBatchOptions o;
    o.TargetLogon = &logon;
    // QUANDREL_BINARY_DIR comes from the build, so the batch file runs the freshly built program.
    o.ExecutablePath = std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel";
    o.SessionFile = sessionFile;
    o.LogFile = TBatchFileCreator::ProposedLogFile(sessionFile);
    o.BatchFile = TBatchFileCreator::ProposedBatchFile(sessionFile);
    ASSERT_TRUE(o.Validate()) << o.ErrorText;
    o.WriteBatch();
    ::unsetenv("QUANDREL_DATA_HOME");
    ::unsetenv("QUANDREL_CONFIG_HOME");

    // The password went into [TargetDB], so the file is the owner's alone.
    EXPECT_NE(ReadAll(sessionFile).find("[TargetDB]"), std::string::npos);
    // 0600 means read and write for the owner and nothing for anyone else.
    EXPECT_EQ(ModeOf(sessionFile), 0600u);

    int status = -1;
    // cd / makes any relative path fail, env -i clears every variable except HOME as a scheduler
    // might, and 2>&1 puts errors into out for the failure message.
    std::string out = Capture("cd / && env -i HOME=" + ShellQuote(home.string()) + " /bin/sh " +
                                  ShellQuote(o.BatchFile) + " 2>&1",
                              &status);
    const std::string log = ReadAll(o.LogFile);
    EXPECT_EQ(status, 0) << out << log;
    // The log's record total must equal the number of triples written.
    EXPECT_NE(log.find("Total Convert Records: " + std::to_string(triples)), std::string::npos) << out << log;
    // Counting table rows checks that the data actually landed, not only that the log says so.
    EXPECT_EQ(conn->Exec("select count(*) from people").Value(0, 0), std::to_string(triples));
    // The settings folders of the program that made the file were used, not the defaults.
    EXPECT_TRUE(fs::exists(home / "data")) << out;
}

// ---- crontab ----

namespace {

struct TFakeCrontab {
    // S is declared before Table, and members initialise in declaration order, so S.Dir exists
    // when Table is built.
    TScratch S{"cron"};
    fs::path Table = S.Dir / "crontab.txt";
    TCronTable Cron;
    TFakeCrontab() {
        const fs::path prog = S.Dir / "fake-crontab";
        // The script acts like crontab in two forms: -l prints the table file, or fails with exit
        // 1 when there is none, and - replaces the file with standard input; any other argument
        // exits 2.
        std::ofstream(prog) << "#!/bin/sh\n"
                               "f="
                            << ShellQuote(Table.string())
                            << "\n"
                               "case \"$1\" in\n"
                               "  -l) if [ -f \"$f\" ]; then cat \"$f\"; else echo \"no crontab for tester\" "
                               ">&2; exit 1; fi ;;\n"
                               "  -) cat > \"$f\" ;;\n"
                               "  *) exit 2 ;;\n"
                               "esac\n";
        // The owner needs execute permission so TCronTable can run the script as a program.
        fs::permissions(prog, fs::perms::owner_all);
        Cron.Program = prog.string();
    }
};

} // namespace

TEST(CronTable, AddListRemoveLeaveOtherLinesAlone) {
    TFakeCrontab f;
    // The fake exits 1 with a "no crontab" message here, and List reports that as an empty list.
    EXPECT_TRUE(f.Cron.List().empty()); // no crontab yet
    const std::string others =
        "MAILTO=\"\"\n# my own backup\n*/5 * * * * /usr/bin/true # Quandrel task 9\n\n";
    std::ofstream(f.Table) << others;

    // The name holds a quote, a %, a $ and backquotes, which both sh and cron's % handling must
    // leave intact.
    const fs::path batch = f.S.Dir / "it's 100% $HOME `x`.bat";
    const fs::path touched = f.S.Dir / "ran";
    std::ofstream(batch) << "#!/bin/sh\ntouch " << ShellQuote(touched.string()) << "\n";
    fs::permissions(batch, fs::perms::owner_all);

    // Daily(2, 30) gives the fields 30 2 * * *, checked below.
    const std::string id = f.Cron.Add(TCronSchedule::Daily(2, 30), batch.string());
    // Weekly(1, 8, 5) is described below as Monday at 08:05.
    const std::string id2 = f.Cron.Add(TCronSchedule::Weekly(1, 8, 5), (f.S.Dir / "second.bat").string());
    const std::string after = ReadAll(f.Table);
    // rfind at position 0 returning 0 means the table still begins with the user's lines.
    EXPECT_EQ(after.rfind(others, 0), 0u) << after; // the user's lines come first, unchanged

    auto tasks = f.Cron.List();
    ASSERT_EQ(tasks.size(), 2u) << after;
    EXPECT_EQ(tasks[0].Id, id);
    EXPECT_EQ(tasks[0].BatchFile, batch.string());
    EXPECT_EQ(tasks[0].Schedule.Text(), "30 2 * * *");
    EXPECT_EQ(tasks[0].Schedule.Describe(), "Daily at 02:30");
    EXPECT_EQ(tasks[1].Schedule.Describe(), "Weekly on Monday at 08:05");

    // The command part of the line, as cron hands it to sh (an escaped % loses its backslash), runs
    // the batch file itself.
    std::string command = tasks[0].Line.substr(tasks[0].Schedule.Text().size() + 1);
    std::string forSh;
    for (std::size_t i = 0; i < command.size(); ++i) {
        // Dropping the backslash before %, so 100\% becomes 100%, mirrors what cron passes on to
        // sh.
        if (command[i] == '\\' && i + 1 < command.size() && command[i + 1] == '%') continue;
        forSh += command[i];
    }
    int status = -1;
    // Running the command through sh and finding touched afterwards proves the quoting reached the
    // batch file intact.
    Capture("sh -c " + ShellQuote(forSh) + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(touched)) << command;

    EXPECT_TRUE(f.Cron.Remove(id));
    // Removing an id that is already gone returns false.
    EXPECT_FALSE(f.Cron.Remove(id));
    tasks = f.Cron.List();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Id, id2);
    EXPECT_TRUE(f.Cron.Remove(id2));
    // With both tasks removed, the file is the user's lines byte for byte, trailing blank line
    // included.
    EXPECT_EQ(ReadAll(f.Table), others);
}

TEST(CronTable, SchedulesAndRefusals) {
    struct Case {
        TCronSchedule S;
        std::string Error, Describe;
    };
    // make requires Parse to succeed even on out-of-range or odd field text; refusing those is
    // left to Check.
    auto make = [](std::string t) {
        TCronSchedule s;
        EXPECT_TRUE(TCronSchedule::Parse(t, s)) << t;
        return s;
    };
    // Presets are described in words and parsed schedules by their raw text; the rejected cases
    // exceed each range by one (minute 60, hour 24, day 0, month 13, weekday 8), or use a step of
    // 0 or non-numeric weekday text.
    for (const Case& c : std::vector<Case>{
             {TCronSchedule::Monthly(15, 23, 0), "", "Monthly on day 15 at 23:00"},
             {TCronSchedule::Hourly(7), "", "Hourly at minute 7"},
             {make("*/15 8-18 * * 1-5"), "", "*/15 8-18 * * 1-5"},
             {make("0,30 6 1 1,7 0"), "", "0,30 6 1 1,7 0"},
             {make("60 1 * * *"), "Invalid Minute field: \"60\"", ""},
             {make("0 24 * * *"), "Invalid Hour field: \"24\"", ""},
             {make("0 1 0 * *"), "Invalid Day field: \"0\"", ""},
             {make("0 1 * 13 *"), "Invalid Month field: \"13\"", ""},
             {make("0 1 * * 8"), "Invalid Weekday field: \"8\"", ""},
             {make("0 1 * * mon;rm"), "Invalid Weekday field: \"mon;rm\"", ""},
             {make("*/0 1 * * *"), "Invalid Minute field: \"*/0\"", ""},
         }) {
        // Check returns an empty string for a valid schedule and otherwise names the field and
        // quotes its text.
        EXPECT_EQ(c.S.Check(), c.Error) << c.S.Text();
        if (c.Error.empty()) {
            EXPECT_EQ(c.S.Describe(), c.Describe);
        }
    }
    TCronSchedule s;
    // Three fields are too few for Parse.
    EXPECT_FALSE(TCronSchedule::Parse("1 2 3", s));

    TFakeCrontab f;
    // Add refuses an invalid schedule and a path holding a line break, which would split the cron
    // line.
    EXPECT_THROW(f.Cron.Add(make("99 * * * *"), "/x.bat"), Exception);
    EXPECT_THROW(f.Cron.Add(TCronSchedule::Daily(1, 1), "/a\nb.bat"), Exception);
    // The table file is still absent, so neither refused Add ran the crontab program's - form.
    EXPECT_FALSE(fs::exists(f.Table)); // nothing was written
    // A crontab program that does not exist makes List throw, unlike the no-crontab case, which
    // gave an empty list.
    f.Cron.Program = (f.S.Dir / "missing-crontab").string();
    EXPECT_THROW(f.Cron.List(), Exception);
}
