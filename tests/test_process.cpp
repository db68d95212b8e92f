// SPDX-License-Identifier: MIT
// The tests' one way to run a program (support/Process.h), held to what the
// tests that use it count on: codes, captured output, input, working folder,
// SIGPIPE across exec, and children that keep nothing of each other.
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv::test;

TEST(Process, RunsEndAsTheyEndedWithWhatTheyWrote) {
    const std::string big(1 << 20, 'x'); // more than a pipe holds
    const struct {
        const char *what;
        std::vector<std::string> argv;
        ProcessOptions options;
        int code;
        std::string out, err;
    } cases[] = {
        {"exit code, both outputs", {"sh", "-c", "echo out; echo err >&2; exit 3"}, {}, 3, "out\n", "err\n"},
        {"a signal", {"sh", "-c", "echo before; kill -TERM $$"}, {}, 128 + SIGTERM, "before\n", ""},
        {"no such program", {"/nonexistent/program"}, {}, 127, "", ""},
        {"2>&1", {"sh", "-c", "echo out; echo err >&2"}, {.errToOut = true}, 0, "out\nerr\n", ""},
        {"working folder", {"pwd"}, {.cwd = "/"}, 0, "/\n", ""},
        {"input", {"cat"}, {.input = big}, 0, big, ""},
        {"empty input", {"wc", "-c"}, {.input = ""}, 0, "0\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessRun r = runProgram(c.argv, c.options);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// A test that ignores SIGPIPE (as writing a child's input does) must not
// hand that to its children: a program writing into a closed pipe dies of
// it unless told to ignore it.
TEST(Process, SigpipeIsTheDefaultAcrossExecUnlessIgnoredOnPurpose) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]); // nobody reads
    const ProcessRun killed = runProgram({"sh", "-c", "exec yes"}, {.outFd = ends[1]});
    const ProcessRun told = runProgram({"sh", "-c", "exec yes"}, {.outFd = ends[1], .ignoreSigpipe = true});
    ::close(ends[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(killed.code, 128 + SIGPIPE) << killed.err;
    EXPECT_EQ(told.code, 1);
    EXPECT_NE(told.err.find("Broken pipe"), std::string::npos) << told.err;
}

// Children side by side: one's input pipe is not held open by the other
// (its reader would never see the end), and their captured outputs are their own.
TEST(Process, ChildrenSideBySideKeepNothingOfEachOther) {
    Child reader({"cat"}, {.input = "first "});
    Child other({"sh", "-c", "echo other; exec sleep 60"});
    ASSERT_TRUE(reader.write("second"));
    reader.closeInput();
    ASSERT_TRUE(reader.endsWithin(60000)) << "the input never ended";
    EXPECT_EQ(reader.wait(), 0);
    EXPECT_EQ(reader.out(), "first second");
    for (int waited = 0; waited < 6000 && other.out().empty(); ++waited)
        ::usleep(10000);
    EXPECT_EQ(other.out(), "other\n");
    EXPECT_GT(other.peakKib(), 0);
    other.kill(SIGINT);
    EXPECT_EQ(other.wait(), 128 + SIGINT);
    EXPECT_TRUE(WIFSIGNALED(other.status()) && WTERMSIG(other.status()) == SIGINT);
    EXPECT_EQ(other.wait(), 128 + SIGINT); // asked again, the same end
}

TEST(Process, ARunPastItsTimeIsKilled) {
    const ProcessRun r = runProgram({"sh", "-c", "echo started; exec sleep 600"}, {.timeoutMs = 5000});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "started\n");
}
