#pragma once

#include <QApplication>

#include <chrono>
#include <memory>
#include <string>

class QEvent;
class QObject;
class QTimer;

namespace zelvane {

class AppState;

// The program's application object. An event handler or a slot that throws
// (memory running out in the middle of a view's refresh) would otherwise
// take the whole process with it, as an exception cannot cross Qt's event
// loop: here the failure is told, the event counts as not handled, and the
// program goes on with what it holds. Once the windows have gone on for a
// while without a new failure, the status note is taken back.
class ZelvaneApplication : public QApplication {
public:
    ZelvaneApplication(int& argc, char** argv);

    // The state whose status line tells such failures as well as the error
    // output; held weakly, as the state goes before the application.
    void tellFailuresTo(std::weak_ptr<AppState> state);

    bool notify(QObject* receiver, QEvent* event) override;

    // The status note's key and text for a handler that ran out of memory.
    static constexpr const char* kFailureNoteKey = "events";
    static constexpr const char* kOutOfMemoryNote = "Could not update the window (out of memory)";
    // How long the note stands after the last failure. Its timer (named
    // "failureNoteTimer") runs only while the note does.
    static constexpr std::chrono::seconds kFailureNoteHold{5};

private:
    void tell(const char* reason, bool outOfMemory) noexcept;
    void showNote(std::string note);
    void takeBackNote();

    std::weak_ptr<AppState> state_;
    QTimer* noteTimer_ = nullptr;
    // The note as told, so that only that very note is ever taken back.
    std::string note_;
};

} // namespace zelvane
