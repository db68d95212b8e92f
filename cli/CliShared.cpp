#include "cli/CliShared.h"

#include "platform/Text.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::cli {

std::string shownPath(const fs::path &p, const OutputStyle &style) {
    return style.null ? p.native() : tools::escapeText(p.native());
}

void endRecord(std::ostream &out, const OutputStyle &style) {
    if (style.null)
        out.put('\0');
    else
        out.put('\n');
}

Json pathJson(const fs::path &p) {
    Json o;
    o["path"] = validUtf8(p.native());
    o["path_bytes"] = tools::escapeBytes(p.native());
    return o;
}

void printJson(std::ostream &out, const Json &j) {
    out << j.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

void report(std::ostream &err, const fs::path &p, const std::string &reason) {
    err << kProgram << ": " << tools::escapeText(p.native()) << ": " << reason << "\n";
}

void Progress::show(const std::string &text) {
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    shown_ = true;
    err_ << "\r" << text << "\x1b[K" << std::flush;
}

void Progress::clear() {
    if (shown_)
        err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}

std::optional<FileId> fileId(const fs::path &p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::optional<IconLibrary> openInput(const fs::path &p, std::ostream &err) {
    auto lib = IconLibrary::load(p);
    if (lib)
        return std::move(*lib);
    report(err, p, lib.error().message());
    return std::nullopt;
}

std::optional<std::string> folderProblem(const fs::path &p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::string(std::strerror(errno));
    ::close(fd);
    return std::nullopt;
}

void addOutputOptions(CLI::App *cmd, OutputStyle &style, bool json) {
    CLI::Option *null = cmd->add_flag("-0,--null", style.null, "End each record with a NUL byte; raw paths");
    if (json)
        cmd->add_flag("--json", style.json, "Print JSON")->excludes(null);
}

} // namespace orv::cli
