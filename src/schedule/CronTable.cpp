/*
 * Keeps tasks in the user's crontab by running the crontab program, with no shell, through
 * RunProgram. Each task is two lines: a marker line carrying an id, then a cron entry whose
 * command is the single-quoted batch file path. Add and Remove both read the whole table, change
 * it as text and write all of it back. ParseTasks pairs markers with their entries, and
 * BatchFileOf recovers the path. TCronSchedule holds the five time fields, checks them, builds
 * common schedules and describes them in words.
 */
#include "schedule/CronTable.h"

#include "base/Exception.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quandrel {

// ---- TCronSchedule ----

std::string TCronSchedule::Text() const {
    // Fields are joined in crontab order: minute, hour, day of month, month, weekday.
    return Minute + " " + Hour + " " + DayOfMonth + " " + Month + " " + DayOfWeek;
}

namespace {

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    // The three-digit limit keeps every later std::stoi on such a field far from overflow, e.g.
    // "0005" is refused.
    return s.size() <= 3;
}

// One field: "*", "*/n", or a comma list of numbers and ranges "a-b" with an optional "/n".
bool FieldOk(const std::string& field, int lo, int hi) {
    if (field.empty()) return false;
    std::stringstream ss(field);
    for (std::string part; std::getline(ss, part, ',');) {
        if (part.empty()) return false;
        std::string range = part, step;
        auto slash = part.find('/');
        if (slash != std::string::npos) {
            range = part.substr(0, slash);
            step = part.substr(slash + 1);
            if (!AllDigits(step) || std::stoi(step) == 0) return false;
        }
        if (range == "*") continue;
        auto dash = range.find('-');
        // Without a dash, b stays empty and a is the whole range, e.g. "7" gives a = "7".
        std::string a = range.substr(0, dash), b = dash == std::string::npos ? "" : range.substr(dash + 1);
        if (!AllDigits(a) || std::stoi(a) < lo || std::stoi(a) > hi) return false;
        if (dash != std::string::npos && (!AllDigits(b) || std::stoi(b) < std::stoi(a) || std::stoi(b) > hi))
            return false;
        // A step is allowed only on "*" or a range: "1-10/2" passes, "5/2" fails.
        if (dash == std::string::npos && !step.empty()) return false;
    }
    return true;
}

std::string Two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

const char* const WeekDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

} // namespace

std::string TCronSchedule::Check() const {
    struct F {
        const std::string& Value;
        int Lo, Hi;
        const char* Name;
    };
    // The weekday allows 0 to 7 because cron reads both 0 and 7 as Sunday.
    for (const F& f : {F{Minute, 0, 59, "Minute"}, F{Hour, 0, 23, "Hour"}, F{DayOfMonth, 1, 31, "Day"},
                       F{Month, 1, 12, "Month"}, F{DayOfWeek, 0, 7, "Weekday"}})
        if (!FieldOk(f.Value, f.Lo, f.Hi))
            return std::string("Invalid ") + f.Name + " field: \"" + f.Value + "\"";
    return {};
}

std::string TCronSchedule::Describe() const {
    const bool fixedTime = AllDigits(Minute) && AllDigits(Hour);
    const std::string at = fixedTime ? " at " + Two(std::stoi(Hour)) + ":" + Two(std::stoi(Minute)) : "";
    // The patterns are tried in order, and any other schedule falls back to its raw text.
    if (fixedTime && DayOfMonth == "*" && Month == "*" && DayOfWeek == "*") return "Daily" + at;
    if (fixedTime && DayOfMonth == "*" && Month == "*" && AllDigits(DayOfWeek) && std::stoi(DayOfWeek) <= 7)
        return std::string("Weekly on ") + WeekDays[std::stoi(DayOfWeek) % 7] + at;
    if (fixedTime && AllDigits(DayOfMonth) && Month == "*" && DayOfWeek == "*")
        return "Monthly on day " + std::to_string(std::stoi(DayOfMonth)) + at;
    if (AllDigits(Minute) && Hour == "*" && DayOfMonth == "*" && Month == "*" && DayOfWeek == "*")
        return "Hourly at minute " + std::to_string(std::stoi(Minute));
    return Text();
}

// The fields not set here keep the values of a new TCronSchedule. Values are not range-checked;
// Check does that, and Add calls it.
TCronSchedule TCronSchedule::Daily(int hour, int minute) {
    TCronSchedule s;
    s.Minute = std::to_string(minute);
    s.Hour = std::to_string(hour);
    return s;
}
TCronSchedule TCronSchedule::Weekly(int weekday, int hour, int minute) {
    TCronSchedule s = Daily(hour, minute);
    s.DayOfWeek = std::to_string(weekday);
    return s;
}
TCronSchedule TCronSchedule::Monthly(int day, int hour, int minute) {
    TCronSchedule s = Daily(hour, minute);
    s.DayOfMonth = std::to_string(day);
    return s;
}
TCronSchedule TCronSchedule::Hourly(int minute) {
    TCronSchedule s;
    s.Minute = std::to_string(minute);
    s.Hour = "*";
    return s;
}

bool TCronSchedule::Parse(const std::string& text, TCronSchedule& out) {
    std::istringstream in(text);
    TCronSchedule s;
    // Reads the first five whitespace-separated tokens and ignores the rest. out is left untouched
    // when fewer than five are found.
    if (!(in >> s.Minute >> s.Hour >> s.DayOfMonth >> s.Month >> s.DayOfWeek)) return false;
    out = s;
    return true;
}

// ---- commands ----

std::string CronCommandFor(const std::string& batchFile) {
    std::string q = "'";
    for (char c : batchFile) {
        // A quote cannot be escaped inside single quotes, so it closes the string, adds \' and
        // reopens it. % is escaped because cron turns an unescaped % in a command into a line end.
        // Example: it's → 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else if (c == '%')
            q += "\\%";
        else
            q += c;
    }
    return q + "'";
}

namespace {

// Undoes CronCommandFor; empty when the command is not a single quoted path.
std::string BatchFileOf(const std::string& command) {
    std::string out;
    std::size_t i = 0;
    bool any = false;
    while (i < command.size()) {
        if (command[i] == '\'') {
            any = true;
            auto end = command.find('\'', i + 1);
            if (end == std::string::npos) return {};
            for (std::size_t k = i + 1; k < end; ++k) {
                // Drops the backslash that CronCommandFor put before %, keeping the %.
                if (command[k] == '\\' && k + 1 < end && command[k + 1] == '%') continue;
                out += command[k];
            }
            i = end + 1;
        } else if (command.compare(i, 2, "\\'") == 0) {
            out += '\'';
            i += 2;
        } else {
            // A command that does not start with a quote is returned whole. After quoted text,
            // anything else ends the path with what was read so far.
            return any ? out : command;
        }
    }
    return out;
}

struct TRunResult {
    int Status = -1;
    std::string Out, Err;
};

// Runs the program with an argument vector (no shell), feeding `input` to its standard input.
TRunResult RunProgram(const std::vector<std::string>& args, const std::string& input) {
    int in[2], out[2], err[2];
    // The pipes are close-on-exec so no stray copies reach the child; the dup2 actions give it
    // fresh descriptors 0 to 2, which are not close-on-exec.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw Exception(std::string("Cannot run ") + args[0] + ": " + std::strerror(errno));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0], and the child gets this process's environment.
    int rc = ::posix_spawnp(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        throw Exception(std::string("Cannot run ") + args[0] + ": " + std::strerror(rc));
    }
    TRunResult r;
    std::size_t written = 0;
    // With no input the child's standard input is closed at once, so a program that reads it does
    // not wait.
    if (input.empty()) {
        ::close(in[1]);
        in[1] = -1;
    }
    bool outOpen = true, errOpen = true;
    char buf[4096];
    while (outOpen || errOpen || in[1] >= 0) {
        pollfd fds[3];
        int n = 0;
        int iOut = -1, iErr = -1, iIn = -1;
        if (outOpen) fds[iOut = n++] = {out[0], POLLIN, 0};
        if (errOpen) fds[iErr = n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0) fds[iIn = n++] = {in[1], POLLOUT, 0};
        // The loop also stops when poll fails or 10 seconds pass with no descriptor ready; waitpid
        // below still waits for the child.
        if (::poll(fds, n, 10000) <= 0) break;
        if (iIn >= 0 && fds[iIn].revents) {
            ssize_t w = ::write(in[1], input.data() + written, input.size() - written);
            if (w > 0) written += static_cast<std::size_t>(w);
            // Input is written in pieces as the pipe accepts it. A failed write or the end of the
            // input closes the pipe.
            if (w < 0 || written >= input.size()) {
                ::close(in[1]);
                in[1] = -1;
            }
        }
        struct TSink {
            int Index, Fd;
            bool* Open;
            std::string* Text;
        };
        for (TSink k : {TSink{iOut, out[0], &outOpen, &r.Out}, TSink{iErr, err[0], &errOpen, &r.Err}}) {
            if (k.Index < 0 || !fds[k.Index].revents) continue;
            // A read of 0 (end of file) or an error marks that stream closed; otherwise the bytes
            // are appended to Out or Err.
            ssize_t got = ::read(k.Fd, buf, sizeof buf);
            if (got > 0)
                k.Text->append(buf, static_cast<std::size_t>(got));
            else
                *k.Open = false;
        }
    }
    if (in[1] >= 0) ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports -1, which callers treat like any failing status.
    r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string Trimmed(std::string s) {
    // Only trailing line ends and blanks are removed; leading ones stay.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A final line end adds no empty last line, while "a\n\nb" keeps its empty middle line.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string NewId() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    std::random_device rd;
    char buf[48];
    // The id is the current time in seconds, a dash and four hex digits from random_device.
    std::snprintf(buf, sizeof buf, "%lld-%04x",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now).count()),
                  rd() & 0xffff);
    return buf;
}

} // namespace

// ---- TCronTable ----

std::string TCronTable::Read() {
    TRunResult r = RunProgram({Program, "-l"}, {});
    if (r.Status == 0) return r.Out;
    // A user without a crontab gets "no crontab for <user>".
    if (r.Err.find("no crontab") != std::string::npos) return {};
    throw Exception("Cannot read the crontab: " + Trimmed(r.Err.empty() ? r.Out : r.Err));
}

void TCronTable::Write(const std::string& text) {
    // The "-" argument makes crontab read the new table from standard input, replacing the whole
    // table.
    TRunResult r = RunProgram({Program, "-"}, text);
    if (r.Status != 0) throw Exception("Cannot write the crontab: " + Trimmed(r.Err.empty() ? r.Out : r.Err));
}

std::vector<TCronTask> TCronTable::ParseTasks(const std::string& text) {
    std::vector<TCronTask> tasks;
    const std::string marker = Marker;
    auto lines = Lines(text);
    // A marker must have a following line, so a marker on the last line is ignored.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // rfind with position 0 tests only for the marker at the start of the line.
        if (lines[i].rfind(marker, 0) != 0) continue;
        const std::string& line = lines[i + 1];
        TCronTask t;
        t.Id = Trimmed(lines[i].substr(marker.size()));
        std::istringstream in(line);
        TCronSchedule s;
        // If the next line is not an entry with five fields, the marker is skipped without
        // consuming it, and that line is tested as a marker itself.
        if (!(in >> s.Minute >> s.Hour >> s.DayOfMonth >> s.Month >> s.DayOfWeek)) continue;
        std::string rest;
        std::getline(in, rest);
        rest.erase(0, rest.find_first_not_of(" \t"));
        t.Schedule = s;
        t.BatchFile = BatchFileOf(Trimmed(rest));
        t.Line = line;
        tasks.push_back(t);
        // Skips the entry line just used so it is not tested as a marker.
        ++i;
    }
    return tasks;
}

std::vector<TCronTask> TCronTable::List() {
    return ParseTasks(Read());
}

std::string TCronTable::Add(const TCronSchedule& schedule, const std::string& batchFile) {
    if (std::string bad = schedule.Check(); !bad.empty()) throw Exception(bad);
    if (batchFile.empty()) throw Exception("Please enter batch file name.");
    // A line end in the path would split the entry and leave part of it as a separate cron line.
    if (batchFile.find_first_of("\r\n") != std::string::npos)
        throw Exception("A crontab line cannot hold a batch file name with a line end.");
    std::string text = Read();
    // A table that ends without a line end gets one, so the marker starts a line of its own.
    if (!text.empty() && text.back() != '\n') text += '\n';
    const std::string id = NewId();
    text += std::string(Marker) + id + "\n" + schedule.Text() + " " + CronCommandFor(batchFile) + "\n";
    Write(text);
    return id;
}

bool TCronTable::Remove(const std::string& id) {
    const std::string text = Read();
    const std::string marker = std::string(Marker) + id;
    auto lines = Lines(text);
    std::string out;
    bool found = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The marker is compared whole after trimming, so an id that is only a prefix of another
        // does not match. Only the first match is removed.
        if (!found && Trimmed(lines[i]) == marker) {
            found = true;
            // Its entry is the next line, when that is one (not another comment or a blank line).
            if (i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1][0] != '#') ++i;
            continue;
        }
        out += lines[i] + "\n";
    }
    // Nothing is written when the id is absent, so the table is left as read.
    if (!found) return false;
    // Keep a text that did not end with a line end as it was.
    if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
    Write(out);
    return true;
}

} // namespace quandrel
