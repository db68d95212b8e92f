#pragma once
// What orvanta-cli's commands share: how a record is printed, how a problem is
// reported, how an input is opened, and how a command joins the command line.

#include "platform/IconLibrary.h"
#include "tools_common/ToolCommon.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <sys/types.h>

namespace orv::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline constexpr char kProgram[] = "orvanta-cli";

// ---------------------------------------------------------------------------
// Output

// What the command line's options ask of the output.
struct OutputStyle {
    bool json = false;
    bool null = false;
    bool quiet = false;
};

// A path as a plain record shows it: raw with -0, escaped otherwise.
std::string shownPath(const fs::path &p, const OutputStyle &style);
void endRecord(std::ostream &out, const OutputStyle &style);
Json pathJson(const fs::path &p);
void printJson(std::ostream &out, const Json &j);

// "orvanta-cli: PATH: reason" on standard error.
void report(std::ostream &err, const fs::path &p, const std::string &reason);

// A line of progress rewritten in place on a terminal, at most ten times a second.
class Progress {
public:
    explicit Progress(std::ostream &err, bool enabled) : err_(err), enabled_(enabled) {}
    ~Progress() { clear(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void show(const std::string &text);
    void clear();

private:
    std::ostream &err_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

// ---------------------------------------------------------------------------
// Inputs

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator<(const FileId &o) const { return device != o.device ? device < o.device : inode < o.inode; }
};

std::optional<FileId> fileId(const fs::path &p);

// Opens a file named on the command line, or reports why it is not one of ours.
std::optional<IconLibrary> openInput(const fs::path &p, std::ostream &err);

// Why a folder cannot be listed or written into, or nullopt when it can be opened.
std::optional<std::string> folderProblem(const fs::path &p);

// ---------------------------------------------------------------------------
// Commands

void addOutputOptions(CLI::App *cmd, OutputStyle &style, bool json);

// A subcommand, and what runs it once the command line is parsed: out, err,
// and whether progress may be shown. It holds the options it was given.
struct Command {
    CLI::App *app = nullptr;
    std::function<int(std::ostream &out, std::ostream &err, bool showProgress)> run;
};

// Each adds its subcommand and its options to app, in the order of the help.
Command addSearchCommand(CLI::App &app);
Command addInfoCommand(CLI::App &app);
Command addListCommand(CLI::App &app);
Command addExportCommand(CLI::App &app);

} // namespace orv::cli
