#pragma once
// Scheduled tasks in the user's crontab. Every entry this program makes is preceded by a marker
// comment line ("# Quandrel task <id>"); only such entries are listed or removed, and every other
// line of the crontab is written back exactly as it was read.
#include <cstdint>
#include <string>
#include <vector>

namespace quandrel {

// The five time fields of a crontab line.
struct TCronSchedule {
    std::string Minute = "0", Hour = "0", DayOfMonth = "*", Month = "*", DayOfWeek = "*";

    // "m h dom mon dow".
    std::string Text() const;
    // Empty when every field is valid, else the message naming the first bad field.
    std::string Check() const;
    // "Daily at 02:30", "Weekly on Monday at 08:00", … or the five fields.
    std::string Describe() const;

    static TCronSchedule Daily(int hour, int minute);
    static TCronSchedule Weekly(int weekday, int hour, int minute); // 0 Sunday … 6 Saturday
    static TCronSchedule Monthly(int day, int hour, int minute);
    static TCronSchedule Hourly(int minute);
    // From "m h dom mon dow"; false when the text does not have five fields.
    static bool Parse(const std::string& text, TCronSchedule& out);
};

struct TCronTask {
    std::string Id;
    TCronSchedule Schedule;
    std::string BatchFile; // the program the entry runs
    std::string Line;      // the crontab line as written
};

// The command the entry runs for a batch file: the path in single quotes (cron hands the line to
// /bin/sh) with "%" escaped, which cron would otherwise turn into a line end.
std::string CronCommandFor(const std::string& batchFile);

class TCronTable {
public:
    // The crontab program: run as `<program> -l` to read and `<program> -` to replace (tests point
    // it at a stand-in working on a scratch file).
    std::string Program = "crontab";

    // The entries this program made, in crontab order. Raises Exception when the crontab cannot be
    // read (no crontab yet reads as empty).
    std::vector<TCronTask> List();
    // Adds an entry running the batch file; returns its id. Raises Exception for a bad schedule, a
    // path cron cannot hold (a line end) or a failing crontab program.
    std::string Add(const TCronSchedule& schedule, const std::string& batchFile);
    // Removes the entry with the id (its marker and its line); false when there is none.
    bool Remove(const std::string& id);

    // The crontab text as read, and writing a new one (public for tests and the task list).
    std::string Read();
    void Write(const std::string& text);

    static std::vector<TCronTask> ParseTasks(const std::string& text);
    static constexpr const char* Marker = "# Quandrel task ";
};

} // namespace quandrel
