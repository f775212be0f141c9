// Against Hamlib's own rigctld with its dummy rig: the client must settle on
// classic (rigctld does not know the satellite extension), and its classic
// commands must reach the rig.

#include "rig/rigctld_client.h"

#include "platform/completion.h"
#include "tests/rig/rigctld_process.h"

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace zelvane {
namespace {

using test::LoggingRelay;
using test::RigctldProcess;
using test::RigQuery;
using test::spinFor;
using test::waitUntil;

// A dummy-rig daemon of its own for each test, and a client with the
// program's own probe time (rigctld is a process of its own: on a busy
// machine a shorter probe may end before it has answered anything) and a
// short reconnect time, that records the modes it settles on.
class RigctldRealDaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("rigctld"));
        if (program.isEmpty()) {
            GTEST_SKIP() << "rigctld is not installed";
        }
        ASSERT_TRUE(daemon.start(program));
        client->onModeChange = [this](RigProtocolMode mode) { modes.push_back(mode); };
    }

    RigctldProcess daemon;
    std::vector<RigProtocolMode> modes;
    std::vector<bool> status;
    std::shared_ptr<RigctldClient> client = std::make_shared<RigctldClient>(2s, 100ms);
};

TEST_F(RigctldRealDaemonTest, SettlesClassicAndSetsFrequencyAndModeOnTheDummyRig)
{
    client->connect("127.0.0.1", daemon.port(), [&](bool up) { status.push_back(up); });
    ASSERT_TRUE(waitUntil([&] { return !status.empty(); }, 15s));
    ASSERT_TRUE(status.front());
    ASSERT_TRUE(waitUntil([&] { return !modes.empty(); }, 15s));
    EXPECT_EQ(modes, std::vector<RigProtocolMode>{RigProtocolMode::classic});

    std::optional<std::int64_t> aos;
    client->satAOS("ISS", [&](std::int64_t code) { aos = code; });
    EXPECT_EQ(aos, -1); // classic: nothing sent

    client->setMode("FM", 15000);
    client->setFrequency(145800000.7);
    RigQuery rig;
    ASSERT_TRUE(rig.open(daemon.port()));
    // The dummy rig takes the commands in order; wait until the frequency shows.
    const auto frequencyIs = [&](const std::string& hz) {
        return waitUntil(
            [&] {
                if (rig.ask("f\n", 1) == std::vector<std::string>{hz}) {
                    return true;
                }
                spinFor(20ms);
                return false;
            },
            10s);
    };
    ASSERT_TRUE(frequencyIs("145800000"));
    EXPECT_EQ(rig.ask("m\n", 2), (std::vector<std::string>{"FM", "15000"}));

    client->setFrequency(435000000);
    ASSERT_TRUE(frequencyIs("435000000"));
    spinFor(50ms);
    EXPECT_EQ(status, std::vector<bool>{true});
    EXPECT_EQ(client->protocolMode(), RigProtocolMode::classic);
}

// A track gives its mode and frequencies as soon as the link is up, while
// the probe (which rigctld never answers) still waits: rigctld answers
// those, so it is settled on classic at the probe's time like an idle link.
TEST_F(RigctldRealDaemonTest, ATrackGivenAtLinkUpIsSettledClassicAtTheProbesTime)
{
    client->connect("127.0.0.1", daemon.port(), [&](bool up) {
        status.push_back(up);
        if (up) {
            client->setMode("USB", 2400);
            client->setFrequency(435000000);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return !modes.empty(); }, 15s));
    spinFor(50ms);
    EXPECT_EQ(modes, std::vector<RigProtocolMode>{RigProtocolMode::classic});
    EXPECT_EQ(status, std::vector<bool>{true});
    EXPECT_TRUE(client->daemonAnswers());
}

// The program's own loop held up for longer than the answer bound by a job
// handed to the main thread, as every completion is, while frequencies go
// out every 250 ms: once with a frequency given inside the job (it leaves
// only after the hold), once with one that left before the job and whose
// answer reaches the socket during it. The link that works is kept each
// time: one connection, and the mode given once.
TEST_F(RigctldRealDaemonTest, AWorkingLinkIsKeptWhenTheMainLoopIsHeldUpPastTheAnswerBound)
{
    LoggingRelay relay(daemon.port());
    const auto count = [&](const std::string& prefix) {
        return test::linesStartingWith(relay.lines(), prefix).size();
    };
    client->forceClassic = true;
    client->connect("127.0.0.1", relay.port(), [&](bool up) {
        status.push_back(up);
        if (up) {
            client->setMode("FM", 12000); // as the owner does on every link that comes up
        }
    });
    ASSERT_TRUE(waitUntil([&] { return !status.empty(); }, 15s));
    ASSERT_TRUE(status.front());

    std::int64_t hz = 145800000;
    const auto nextFrequency = [&] { client->setFrequency(static_cast<double>(hz++)); };
    QTimer sender;
    sender.setInterval(250ms);
    QObject::connect(&sender, &QTimer::timeout, nextFrequency);
    sender.start();

    // Runs `first` and then holds the loop for longer than the 2 s bound,
    // with a wide margin, inside a job on the main thread. A timer is due
    // when the job starts, so that the loop handles its timers, the
    // client's answer timer among them, right after the job and before it
    // looks at the socket again. Qt's own event dispatcher does so anyway;
    // glib's looks at the socket first when no timer was due before the
    // job, which would read the answers before the link is judged.
    const auto holdUp = [&](const std::function<void()>& first) {
        bool over = false;
        QTimer due;
        due.setSingleShot(true);
        due.start(0);
        platform::postToMain([&] {
            first();
            std::this_thread::sleep_for(3500ms);
            over = true;
        });
        return waitUntil([&] { return over; }, 15s);
    };

    for (int hold = 0; hold < 3; ++hold) {
        SCOPED_TRACE(hold);
        std::size_t sent = count("F ");
        ASSERT_TRUE(waitUntil([&] { return count("F ") >= sent + 2; }, 15s));
        if (hold % 2 == 0) {
            // The frequency is still in the client's send buffer when the
            // answer timer fires.
            ASSERT_TRUE(holdUp(nextFrequency));
        } else {
            // The frequency has reached the daemon; its answer is let go
            // to the client's socket only once the loop is held up.
            relay.holdAnswers();
            sent = count("F ");
            ASSERT_TRUE(waitUntil([&] { return count("F ") > sent; }, 15s));
            bool answered = false;
            ASSERT_TRUE(holdUp([&] {
                const auto until = std::chrono::steady_clock::now() + 10s;
                while (relay.heldAnswerBytes() == 0 && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(1ms);
                }
                answered = relay.heldAnswerBytes() > 0;
                relay.releaseAnswers();
            }));
            ASSERT_TRUE(answered);
        }
        // A link given up would be reopened at once, before these.
        sent = count("F ");
        ASSERT_TRUE(waitUntil([&] { return count("F ") >= sent + 3; }, 15s));
    }
    sender.stop();
    spinFor(50ms);
    EXPECT_EQ(relay.connections(), 1) << "a working link is kept";
    EXPECT_EQ(count("M FM 12000"), 1u) << "the mode is given once";
    EXPECT_EQ(status, std::vector<bool>{true});
    EXPECT_TRUE(client->daemonAnswers());
    EXPECT_EQ(client->protocolMode(), RigProtocolMode::classic);
}

} // namespace
} // namespace zelvane
