#include <gtest/gtest.h>

#include <QProcess>

#include "ui/shell/zelvane_application.h"

namespace zelvane::test {
namespace {

// How the child program ended, started with `mode` (none for the default).
struct ChildRun {
    bool ended = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    std::string output;
    std::string errors;
};

ChildRun runChild(const QStringList& mode)
{
    QProcess child;
    child.start(QStringLiteral(ZELVANE_EVENT_FAILURE_CHILD), mode);
    ChildRun run;
    if (!child.waitForStarted(10000)) {
        return run;
    }
    run.ended = child.waitForFinished(120000);
    if (!run.ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    run.exitStatus = child.exitStatus();
    run.exitCode = child.exitCode();
    run.output = child.readAllStandardOutput().toStdString();
    run.errors = child.readAllStandardError().toStdString();
    return run;
}

// A slot that runs out of memory and an event handler that throws, in a
// process of its own with the program's application object: each failure
// is told on the error output and in the status line, and the program goes
// on to end as it was asked to.
TEST(ZelvaneApplicationTest, AHandlerThatThrowsIsToldAndTheProgramGoesOn)
{
    const ChildRun run = runChild({});
    const std::string shown = run.output + run.errors;
    ASSERT_TRUE(run.ended) << shown;
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << shown;
    EXPECT_EQ(run.exitCode, 0) << shown;
    EXPECT_NE(run.output.find("ended: 7"), std::string::npos) << shown;
    EXPECT_NE(run.output.find(std::string("note: ") + ZelvaneApplication::kOutOfMemoryNote), std::string::npos)
        << shown;
    EXPECT_NE(run.errors.find("Event handling failed: out of memory"), std::string::npos) << shown;
    EXPECT_NE(run.errors.find("Event handling failed: the handler's own error"), std::string::npos) << shown;
}

// A window's refresh runs out of memory once: the status line tells it and
// holds it while failures come; once the window has gone on without one
// for the hold, the note goes, and only that very note.
TEST(ZelvaneApplicationTest, AToldFailureIsTakenBackOnceTheWindowGoesOn)
{
    const ChildRun run = runChild({QStringLiteral("take-back")});
    const std::string& output = run.output;
    const std::string shown = run.output + run.errors;
    ASSERT_TRUE(run.ended) << shown;
    EXPECT_EQ(run.exitCode, 0) << shown;
    const std::string note = ZelvaneApplication::kOutOfMemoryNote;
    EXPECT_EQ(output, "before: note=none line=quiet timer=off\n"
                      "failed: note=" + note + " line=failure timer=on\n"
                      "window updated: yes\n"
                      "updated: note=" + note + " line=failure timer=on\n"
                      "held: note=none line=quiet timer=off\n"
                      "replaced: note=Another note line=quiet timer=off\n")
        << shown;
}

// A handler of another thread's event loop fails: the note is shown, and
// its hold kept, on the main thread, where the status line and its timer
// live; nothing of theirs is touched from the other thread.
TEST(ZelvaneApplicationTest, AFailureOnAnotherThreadIsToldOnTheMainThread)
{
    const ChildRun run = runChild({QStringLiteral("other-thread")});
    const std::string& output = run.output;
    const std::string& errors = run.errors;
    ASSERT_TRUE(run.ended) << output << errors;
    EXPECT_EQ(run.exitCode, 0) << output << errors;
    EXPECT_EQ(output, "told: Could not update the window (the other thread's error), timer: on\n") << errors;
    EXPECT_NE(errors.find("Event handling failed: the other thread's error"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("another thread"), std::string::npos) << errors;
}

} // namespace
} // namespace zelvane::test
