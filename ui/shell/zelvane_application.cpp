#include "ui/shell/zelvane_application.h"

#include <QThread>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "platform/completion.h"
#include "state/app_state.h"

namespace zelvane {

ZelvaneApplication::ZelvaneApplication(int& argc, char** argv)
    : QApplication(argc, argv), noteTimer_(new QTimer(this))
{
    noteTimer_->setObjectName(QStringLiteral("failureNoteTimer"));
    noteTimer_->setSingleShot(true);
    noteTimer_->setInterval(kFailureNoteHold);
    connect(noteTimer_, &QTimer::timeout, this, &ZelvaneApplication::takeBackNote);
}

void ZelvaneApplication::tellFailuresTo(std::weak_ptr<AppState> state) { state_ = std::move(state); }

bool ZelvaneApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        tell("out of memory", true);
    } catch (const std::exception& error) {
        tell(error.what(), false);
    }
    return false;
}

void ZelvaneApplication::tell(const char* reason, bool outOfMemory) noexcept
{
    // The error output needs no memory of ours; the status line may not
    // find any, and then the line above is all there is.
    std::fprintf(stderr, "Event handling failed: %s\n", reason);
    try {
        std::string note = outOfMemory ? std::string(kOutOfMemoryNote)
                                       : "Could not update the window (" + std::string(reason) + ")";
        if (QThread::currentThread() != thread()) {
            // A handler of another thread's event loop (the network
            // thread's): the status line and the note's timer live on the
            // main thread, so the note is shown there.
            platform::postToMain([this, note = std::move(note)]() mutable { showNote(std::move(note)); });
            return;
        }
        showNote(std::move(note));
    } catch (...) {
    }
}

void ZelvaneApplication::showNote(std::string note)
{
    if (const auto state = state_.lock()) {
        state->setStatusNote(kFailureNoteKey, note);
        note_ = std::move(note);
        // Each failure holds the note anew: it goes only once the
        // windows have gone on that long without one.
        noteTimer_->start();
    }
}

void ZelvaneApplication::takeBackNote()
{
    const auto state = state_.lock();
    if (!state) {
        return;
    }
    // A note that now says something else is not ours to take back.
    const auto& notes = state->statusNotes();
    const auto found = notes.find(kFailureNoteKey);
    if (found != notes.end() && found->second == note_) {
        state->setStatusNote(kFailureNoteKey, {});
    }
}

} // namespace zelvane
