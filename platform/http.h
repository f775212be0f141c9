#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/completion.h"
#include "platform/http_failure.h"

namespace zelvane::platform {

// The answer to one HTTP GET.
struct HttpResult {
    std::string body;                  // what arrived (possibly empty)
    int status = 0;                    // HTTP status, 0 when none arrived
    std::optional<std::string> error;  // transport error text; absent when the body arrived
    HttpFailure failure = HttpFailure::None; // why, when error is present
};

namespace Http {

// A transfer is given up when no byte has arrived for this long...
constexpr std::chrono::milliseconds kDefaultTimeout{30'000};
// ...and, however steadily bytes keep coming, after this long in all: a
// safety net for a peer that never ends, generous enough for a large
// category on a slow link.
constexpr std::chrono::milliseconds kDefaultTransferLimit{10 * 60'000};
// A body longer than this is not taken: the whole active catalogue is about
// 10 MB, and a peer that never ends its body must not fill the memory.
constexpr std::size_t kDefaultBodyLimit = 64u * 1024u * 1024u;

// The text of a failure that carries no words of its own ("request
// cancelled", "out of memory", ...).
std::string_view failureWords(HttpFailure failure) noexcept;

namespace detail {
// Starts the transfer. `reading` runs exactly once on a pool thread with
// the answer or the transfer's failure, unless the hand-over to the pool
// itself gives out: then it is dropped unrun, under mail::DroppedBecause
// with the reason, as it is when it throws. Throws when the request cannot
// be made, and then nothing is under way.
void fetch(const std::string& url, std::function<void(HttpResult)> reading, std::chrono::milliseconds stallTimeout,
           std::chrono::milliseconds transferLimit);
} // namespace detail

// A plain GET: no headers of ours but the encodings we unpack (gzip,
// deflate), no credentials of ours, redirects followed, and a stall
// time-out. May be called from any thread. Transfers run on a network
// thread of their own, and host names are looked up on threads that
// quitting abandons, so the program never waits for a silent name server.
// `read` turns the answer (or the transfer's failure) into the request's
// value on a pool thread, so large bodies are parsed off the main thread;
// `completion` then gets it on the main thread, under the contract of
// platform/completion.h: exactly once, with the value or why there is none
// (memory or threads ran out on the way, `read` threw, the program ends).
template <class T>
void get(const std::string& url, Owner owner, std::function<T(HttpResult)> read,
         std::function<void(Outcome<T>)> completion, std::chrono::milliseconds stallTimeout = kDefaultTimeout,
         std::chrono::milliseconds transferLimit = kDefaultTransferLimit)
{
    const Reply<T> reply(std::move(owner), std::move(completion));
    WithdrawUnlessMade guard(reply);
    detail::fetch(
        url, [reply, read = std::move(read)](HttpResult result) { reply(read(std::move(result))); }, stallTimeout,
        transferLimit);
    guard.made();
}

// The answer itself on the main thread: a failure of the way (memory,
// threads) comes as the result's failure, with its words.
void get(const std::string& url, std::function<void(HttpResult)> completion,
         std::chrono::milliseconds stallTimeout = kDefaultTimeout,
         std::chrono::milliseconds transferLimit = kDefaultTransferLimit);

// The body bound for requests started from now on; 0 restores the default.
// An answer longer than this, as it comes or (when compressed) once
// unpacked, ends with an error that begins with "too large".
void setBodyLimit(std::size_t bytes);
std::size_t bodyLimit();

// Test means: ends the network thread as the program's end does (every
// transfer aborted, the thread joined), and the next request starts it
// again, as the process's first request does.
void endNetworkThread();

// Aborts and deletes every request still under way; each completion hears
// "request cancelled". Runs by itself when the application is about to quit
// and when it is torn down, so that no transfer outlives the program.
void abortAll();
// Ends the client for good: every transfer is aborted as by abortAll(),
// host-name lookups under way are abandoned, and the network thread is
// joined. Runs by itself when the application object is destroyed; a
// program that ends without destroying it calls this first.
void shutDown();
// Requests started and not yet finished.
std::size_t inFlight();

// While set, every thread the client would start is refused, as the system
// refuses one when a process is at its limit: the transfers that need it
// fail (HttpFailure::NoThread). Tests use it; off by default.
void refuseThreadStarts(bool refuse);

// True when the text parses as an address (strict parsing: no spaces or
// other characters that need escaping). A relative address or an unknown
// scheme parses, and then fails in get() with a transport error.
bool isValidUrl(const std::string& url);

} // namespace Http
} // namespace zelvane::platform
