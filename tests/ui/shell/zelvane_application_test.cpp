#include <gtest/gtest.h>

#include <QProcess>

#include "ui/shell/zelvane_application.h"

namespace zelvane::test {
namespace {

// A slot that runs out of memory and an event handler that throws, in a
// process of its own with the program's application object: each failure
// is told on the error output and in the status line, and the program goes
// on to end as it was asked to.
TEST(ZelvaneApplicationTest, AHandlerThatThrowsIsToldAndTheProgramGoesOn)
{
    QProcess child;
    child.start(QStringLiteral(ZELVANE_EVENT_FAILURE_CHILD), {});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(120000);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QByteArray output = child.readAllStandardOutput();
    const QByteArray errors = child.readAllStandardError();
    const std::string shown = output.toStdString() + errors.toStdString();
    ASSERT_TRUE(ended) << shown;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << shown;
    EXPECT_EQ(child.exitCode(), 0) << shown;
    EXPECT_TRUE(output.contains("ended: 7")) << shown;
    EXPECT_TRUE(output.contains(QByteArray("note: ") + ZelvaneApplication::kOutOfMemoryNote)) << shown;
    EXPECT_TRUE(errors.contains("Event handling failed: out of memory")) << shown;
    EXPECT_TRUE(errors.contains("Event handling failed: the handler's own error")) << shown;
}

// A window's refresh runs out of memory once: the status line tells it and
// holds it while failures come; once the window has gone on without one
// for the hold, the note goes, and only that very note.
TEST(ZelvaneApplicationTest, AToldFailureIsTakenBackOnceTheWindowGoesOn)
{
    QProcess child;
    child.start(QStringLiteral(ZELVANE_EVENT_FAILURE_CHILD), {QStringLiteral("take-back")});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(120000);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    const std::string output = child.readAllStandardOutput().toStdString();
    const std::string shown = output + child.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << shown;
    EXPECT_EQ(child.exitCode(), 0) << shown;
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
    QProcess child;
    child.start(QStringLiteral(ZELVANE_EVENT_FAILURE_CHILD), {QStringLiteral("other-thread")});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(120000);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    const std::string output = child.readAllStandardOutput().toStdString();
    const std::string errors = child.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << output << errors;
    EXPECT_EQ(child.exitCode(), 0) << output << errors;
    EXPECT_EQ(output, "told: Could not update the window (the other thread's error), timer: on\n") << errors;
    EXPECT_NE(errors.find("Event handling failed: the other thread's error"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("another thread"), std::string::npos) << errors;
}

} // namespace
} // namespace zelvane::test
