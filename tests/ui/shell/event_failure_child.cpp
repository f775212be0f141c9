// Started by ZelvaneApplicationTest: the program's application object with
// handlers that throw as events are delivered to them, the way a view's
// refresh does when memory runs out. The process must go on to its end.
// Started with "take-back", it tells what the status line says as a window
// fails once and then goes on; with "other-thread", what it says when a
// handler of another thread's event loop fails.

#include <QEvent>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "catalog/satellite.h"
#include "state/app_state.h"
#include "tests/support/test_support.h"
#include "ui/passes/favourites_panel.h"
#include "ui/shell/zelvane_application.h"

namespace {

class ThrowingWidget : public QWidget {
public:
    // The same handler on an object that may live on any thread.
    class Plain : public QObject {
    protected:
        bool event(QEvent* event) override
        {
            if (event->type() == QEvent::User) {
                throw std::runtime_error("the other thread's error");
            }
            return QObject::event(event);
        }
    };

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("the handler's own error");
        }
        return QWidget::event(event);
    }
};

// The favourites panel's refresh runs out of memory once, as its refresh
// timer's event is delivered; the window then updates again, and later the
// hold of the note ends. Each step prints the note, whether the status line
// tells a failure, and whether the note's timer runs.
int takeBack(zelvane::ZelvaneApplication& app)
{
    using zelvane::ZelvaneApplication;
    using zelvane::test::waitUntil;
    const auto state = std::make_shared<zelvane::AppState>();
    app.tellFailuresTo(state);
    auto* timer = app.findChild<QTimer*>(QStringLiteral("failureNoteTimer"));
    if (timer == nullptr) {
        std::printf("no failureNoteTimer\n");
        return 1;
    }
    const auto alpha = std::make_shared<zelvane::Satellite>("ALPHA", 40001);
    const auto bravo = std::make_shared<zelvane::Satellite>("BRAVO", 40002);
    state->setSatellites({alpha, bravo});
    state->setSelectedSatelliteIds({40001});
    zelvane::FavouritesPanel panel(state);
    panel.show();
    const auto* count = panel.findChild<QLabel*>(QStringLiteral("favoritesCount"));
    const auto tellStep = [&](const char* step) {
        const auto& notes = state->statusNotes();
        const auto note = notes.find(ZelvaneApplication::kFailureNoteKey);
        const bool told = state->statusMessage().find("Could not update the window") != std::string::npos;
        std::printf("%s: note=%s line=%s timer=%s\n", step, note != notes.end() ? note->second.c_str() : "none",
                    told ? "failure" : "quiet", timer->isActive() ? "on" : "off");
        std::fflush(stdout);
    };
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    };
    // Steps the hold as if its time had passed.
    const auto holdEnds = [&] {
        timer->stop();
        QMetaObject::invokeMethod(timer, "timeout");
        settle();
    };
    const auto failOnce = [&] {
        zelvane::FavouritesPanel::failNextRefreshes(1);
        state->toggleSatellite(*bravo);
        waitUntil([&] { return state->statusNotes().contains(ZelvaneApplication::kFailureNoteKey); });
    };
    settle();
    tellStep("before");
    failOnce();
    tellStep("failed");
    // Any notice runs the panel's refresh again, which now finds memory.
    state->setStatusMessage("Ready");
    const bool updated = waitUntil([&] { return count->text() == QStringLiteral("(2)"); });
    std::printf("window updated: %s\n", updated ? "yes" : "no");
    tellStep("updated");
    holdEnds();
    tellStep("held");
    // A note put in place of the told one is not taken back.
    failOnce();
    state->setStatusNote(ZelvaneApplication::kFailureNoteKey, "Another note");
    holdEnds();
    tellStep("replaced");
    return 0;
}

// A handler of an event loop on another thread (as the network thread
// runs one) throws; the note reaches the status line on the main thread.
int otherThread(zelvane::ZelvaneApplication& app)
{
    const auto state = std::make_shared<zelvane::AppState>();
    app.tellFailuresTo(state);
    std::unique_ptr<QThread> thread(QThread::create([] {
        ThrowingWidget::Plain receiver;
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QCoreApplication::sendPostedEvents(&receiver);
    }));
    thread->start();
    thread->wait();
    const bool told = zelvane::test::waitUntil(
        [&] { return state->statusNotes().contains(zelvane::ZelvaneApplication::kFailureNoteKey); });
    const auto* timer = app.findChild<QTimer*>(QStringLiteral("failureNoteTimer"));
    std::printf("told: %s, timer: %s\n", told ? state->statusNotes().at("events").c_str() : "no",
                timer != nullptr && timer->isActive() ? "on" : "off");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    zelvane::test::isolateHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    zelvane::ZelvaneApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "take-back") == 0) {
        return takeBack(app);
    }
    if (argc > 1 && std::strcmp(argv[1], "other-thread") == 0) {
        return otherThread(app);
    }
    int status = 0;
    {
        const auto state = std::make_shared<zelvane::AppState>();
        app.tellFailuresTo(state);
        ThrowingWidget widget;
        widget.show();
        // A timer's slot, as a view's refresh is run, and an event handler.
        QTimer::singleShot(0, [] { throw std::bad_alloc(); });
        QTimer::singleShot(0, &widget, [&widget] { QCoreApplication::postEvent(&widget, new QEvent(QEvent::User)); });
        QTimer::singleShot(0, &widget, [&state] {
            const auto& notes = state->statusNotes();
            const auto note = notes.find(zelvane::ZelvaneApplication::kFailureNoteKey);
            std::printf("note: %s\n", note != notes.end() ? note->second.c_str() : "none");
            QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        });
        status = QApplication::exec();
    }
    std::printf("ended: %d\n", status);
    std::fflush(stdout);
    return status == 7 ? 0 : 1;
}
