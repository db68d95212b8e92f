// SPDX-License-Identifier: MIT
// Where export --to puts its one file, icons and cursors alike, when the path
// names something other than a new or regular file: links, descriptors,
// devices, FIFOs, sockets, folders. Each case runs the program in a mount
// namespace of its own whose /dev is a fresh tmpfs the case fills: the
// machine's own /dev is never touched.
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace orv::test;

namespace {

// Reads the whole file as bytes into a string; a file that cannot be opened gives an empty string,
// which the checks below then fail to match.
std::string readText(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One thing to export, named for the trace; args are the export command's arguments without the
// program, to which each run appends --to and a target.
struct Kind {
    const char *name;
    std::vector<std::string> args; // export's, before --to
};

// One kind of target: the shell setup that makes it inside the namespace, the path given to --to,
// the exit status expected, and what stat must report for that path once the program is done.
struct Case {
    const char *what;
    const char *setup; // sh, in the namespace; $W is the scratch folder
    const char *target;
    int code;
    const char *typeAfter; // stat -c %F of the target, after
    // Where the exported bytes must land: Stdout in the program's standard output, Got in $W/got
    // as written by a background reader, RealFile in $W/real.out behind a link, None nowhere that
    // is checked.
    enum { None, Stdout, Got, RealFile } bytesAt;
    // On success this is compared whole with standard output; on failure it need only appear
    // somewhere in standard error.
    const char *recordOrError; // standard output's record, or a part of the error
};

// A listener that takes one connection on the socket $1 and keeps what it reads in $2.
constexpr const char *kListener = "import socket, sys\n"
                                  "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                                  "s.bind(sys.argv[1])\n"
                                  "s.listen(1)\n"
                                  "c, _ = s.accept()\n"
                                  "with open(sys.argv[2], 'wb') as f:\n"
                                  "    while True:\n"
                                  "        b = c.recv(65536)\n"
                                  "        if not b:\n"
                                  "            break\n"
                                  "        f.write(b)\n";

} // namespace

TEST(OutputPaths, ToWritesThroughDescriptorsDevicesFifosSocketsAndLinksNeverRenamingOverThem) {
    // Icons and cursors run through the same targets, so both export paths share the rules for
    // links, devices, FIFOs and sockets.
    const Kind kinds[] = {
        {"icon", {"export", fixture("pe32_icons.dll").string(), "-f", "ico-original"}},
        {"cursor", {"export", "--cursors", source("point.cur").string(), "-f", "original"}},
    };
    const Case cases[] = {
        {"/dev/stdout, a link to a descriptor", "ln -s /proc/self/fd/1 /dev/stdout", "/dev/stdout", 0, "symbolic link",
         Case::Stdout, ""},
        {"/dev/fd/1, through a link to /proc/self/fd", "ln -s /proc/self/fd /dev/fd", "/dev/fd/1", 0, "symbolic link",
         Case::Stdout, ""},
        {"/proc/self/fd/1", "", "/proc/self/fd/1", 0, "symbolic link", Case::Stdout, ""},
        {"a character device (the namespace's own null)", "", "/dev/null", 0, "character special file", Case::None,
         "/dev/null\n"},
        {"a character device that fails the write (a private full)", "mknod -m 666 /dev/full c 1 7", "/dev/full", 1,
         "character special file", Case::None, "No space left on device"},
        {"a FIFO", "mkfifo /dev/pipe.out && { timeout 20 cat /dev/pipe.out > \"$W/got\" & }", "/dev/pipe.out", 0,
         "fifo", Case::Got, "/dev/pipe.out\n"},
        {"a socket",
         "{ timeout 20 python3 \"$W/listen.py\" /dev/sock.out \"$W/got\" & } && "
         "for i in $(seq 200); do [ -S /dev/sock.out ] && break; sleep 0.05; done",
         "/dev/sock.out", 0, "socket", Case::Got, "/dev/sock.out\n"},
        {"a link to a regular file",
         "printf old > \"$W/real.out\" && chmod 640 \"$W/real.out\" && "
         "ln -s \"$W/real.out\" /dev/link.out",
         "/dev/link.out", 0, "symbolic link", Case::RealFile, "/dev/link.out\n"},
        {"a link to a relative link to a regular file",
         "printf old > \"$W/real.out\" && chmod 640 \"$W/real.out\" && ln -s real.out \"$W/again.out\" && "
         "ln -s \"$W/again.out\" /dev/link.out",
         "/dev/link.out", 0, "symbolic link", Case::RealFile, "/dev/link.out\n"},
        {"a link that leads nowhere", "ln -s \"$W/real.out\" /dev/gone.out", "/dev/gone.out", 1, "symbolic link",
         Case::None, "link to nothing"},
        {"a folder", "mkdir /dev/folder.out", "/dev/folder.out", 1, "directory", Case::None,
         "exists and is not a regular file"},
        {"a link to a folder", "ln -s \"$W\" /dev/here.out", "/dev/here.out", 1, "symbolic link", Case::None,
         "exists and is not a regular file"},
    };
    // For each kind, a plain run with --to - yields the reference bytes that every target must
    // then receive.
    for (const Kind &kind : kinds) {
        std::vector<std::string> toStdout = kind.args;
        toStdout.insert(toStdout.begin(), ORVANTA_CLI_BIN);
        toStdout.insert(toStdout.end(), {"--to", "-"});
        const ProcessRun expected = runProgram(toStdout, {.timeoutMs = 60000});
        ASSERT_EQ(expected.code, 0) << expected.err;
        ASSERT_FALSE(expected.out.empty());
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " to " + c.what);
            // The scratch folder is named by the process id and emptied before and after each
            // case, so nothing from an earlier case can satisfy a later one.
            const fs::path w = fs::temp_directory_path() / ("orvanta-to-" + std::to_string(::getpid()));
            fs::remove_all(w);
            fs::create_directories(w);
            // Only the socket case runs the listener, but writing it every time keeps the setup
            // the same for every case.
            std::ofstream(w / "listen.py") << kListener;
            // A fresh /dev with a null of its own (a shell gives it to jobs in the
            // background), the case's nodes, the program, then what is left.
            const std::string script = std::string("W=") + w.string() +
                                       "\n"
                                       "mount -t tmpfs -o mode=0755 orvanta-test-dev /dev || exit 90\n"
                                       "mknod -m 666 /dev/null c 1 3 || exit 91\n" +
                                       c.setup +
                                       "\n"
                                       "\"$@\"\n"
                                       "code=$?\n"
                                       "wait\n"
                                       "stat -c %F " +
                                       c.target +
                                       " > \"$W/after\" 2>&1\n"
                                       "ls -A /dev \"$W\" | grep -c '^\\.orvanta-' > \"$W/temps\"\n"
                                       "exit $code\n";
            // unshare with private propagation keeps the tmpfs mounted on /dev out of the
            // machine's view; "sh" fills $0, so the program and its arguments become "$@", which
            // the script runs between the case's setup and its checks.
            std::vector<std::string> argv = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                             script,    "sh",      ORVANTA_CLI_BIN};
            argv.insert(argv.end(), kind.args.begin(), kind.args.end());
            argv.insert(argv.end(), {"--to", c.target});
            // The script's wait lets background readers finish writing $W/got before the test
            // reads it, and it exits with the program's own status so that code can be compared.
            const ProcessRun r = runProgram(argv, {.timeoutMs = 60000});
            EXPECT_EQ(r.code, c.code) << r.err;
            // An unchanged file type shows the target was written through, not replaced by
            // renaming a regular file over it.
            EXPECT_EQ(readText(w / "after"), std::string(c.typeAfter) + "\n") << "left as it was";
            // The script counts names beginning with .orvanta- in /dev and in $W; any count but
            // zero means a temporary file was left behind.
            EXPECT_EQ(readText(w / "temps"), "0\n") << "no temporary file left";
            switch (c.bytesAt) {
            case Case::Stdout:
                EXPECT_TRUE(r.out == expected.out) << "standard output holds the file and nothing else";
                break;
            // The reader on the FIFO or socket must hold exactly the reference bytes, while the
            // program prints only the target's path.
            case Case::Got:
                EXPECT_TRUE(readText(w / "got") == expected.out) << "what the reader got";
                EXPECT_EQ(r.out, c.recordOrError);
                break;
            case Case::RealFile: {
                // The link's target is rewritten in place: same bytes as the reference, still a
                // regular file, and its 0640 mode unchanged.
                EXPECT_TRUE(readText(w / "real.out") == expected.out) << "the file the link leads to";
                struct stat st {};
                // lstat, not stat, so real.out itself must be a regular file rather than a link to
                // one.
                ASSERT_EQ(::lstat((w / "real.out").c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_mode & 0777, 0640u) << "its permissions kept";
                EXPECT_EQ(r.out, c.recordOrError);
                break;
            }
            case Case::None:
                if (c.code == 0)
                    EXPECT_EQ(r.out, c.recordOrError);
                else
                    EXPECT_NE(r.err.find(c.recordOrError), std::string::npos) << r.err;
                // Where the link leads nowhere, real.out is the missing target, so its absence
                // shows the program did not create it.
                EXPECT_FALSE(fs::exists(w / "real.out")) << "nothing made where a link leads nowhere";
                break;
            }
            // Removing the folder here also clears got, after, temps and real.out before the next
            // case.
            fs::remove_all(w);
        }
    }
}
