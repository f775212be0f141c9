#include "elements/tle_manager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "elements/custom_tle_store.h"
#include "elements/omm_parser.h"
#include "elements/tle_parser.h"
#include "elements/user_tle_source.h"
#include "base/utf8.h"
#include "base/numeric_text.h"
#include "platform/dispatch.h"
#include "platform/files.h"
#include "platform/completion.h"
#include "platform/http.h"

namespace zelvane::TLEManager {

namespace {

namespace Files = platform::Files;

struct BuiltinRow {
    const char* key;
    const char* group;
    const char* description;
    const char* section;
};

constexpr std::array<BuiltinRow, 41> kBuiltinRows{{
    {"amateur", "amateur", "Amateur Radio", "Amateur & Stations"},
    {"stations", "stations", "Space Stations", "Amateur & Stations"},
    {"cubesat", "cubesat", "CubeSats", "Amateur & Stations"},
    {"satnogs", "satnogs", "SatNOGS", "Amateur & Stations"},
    {"tle-new", "last-30-days", "Last 30 Days' Launches", "Special"},
    {"active", "active", "All Active (large, ~11k)", "Special"},
    {"visual", "visual", "100 (or so) Brightest", "Special"},
    {"weather", "weather", "Weather", "Weather & Earth"},
    {"noaa", "noaa", "NOAA Weather", "Weather & Earth"},
    {"goes", "goes", "GOES", "Weather & Earth"},
    {"resource", "resource", "Earth Resources", "Weather & Earth"},
    {"sarsat", "sarsat", "Search & Rescue", "Weather & Earth"},
    {"dmc", "dmc", "Disaster Monitoring", "Weather & Earth"},
    {"tdrss", "tdrss", "TDRSS", "Weather & Earth"},
    {"argos", "argos", "Argos DCS", "Weather & Earth"},
    {"planet", "planet", "Planet", "Weather & Earth"},
    {"spire", "spire", "Spire", "Weather & Earth"},
    {"gnss", "gnss", "GNSS", "Navigation"},
    {"gps-ops", "gps-ops", "GPS Operational", "Navigation"},
    {"glo-ops", "glo-ops", "GLONASS Operational", "Navigation"},
    {"galileo", "galileo", "Galileo", "Navigation"},
    {"beidou", "beidou", "BeiDou", "Navigation"},
    {"sbas", "sbas", "SBAS", "Navigation"},
    {"geo", "geo", "Active Geosynchronous", "Communications"},
    {"intelsat", "intelsat", "Intelsat", "Communications"},
    {"ses", "ses", "SES", "Communications"},
    {"iridium", "iridium", "Iridium", "Communications"},
    {"iridium-NEXT", "iridium-NEXT", "Iridium NEXT", "Communications"},
    {"starlink", "starlink", "Starlink (very large)", "Communications"},
    {"oneweb", "oneweb", "OneWeb", "Communications"},
    {"orbcomm", "orbcomm", "Orbcomm", "Communications"},
    {"globalstar", "globalstar", "Globalstar", "Communications"},
    {"swarm", "swarm", "Swarm", "Communications"},
    {"x-comm", "x-comm", "Experimental Comm", "Communications"},
    {"other-comm", "other-comm", "Other Comm", "Communications"},
    {"science", "science", "Space & Earth Science", "Scientific"},
    {"geodetic", "geodetic", "Geodetic", "Scientific"},
    {"engineering", "engineering", "Engineering", "Scientific"},
    {"education", "education", "Education", "Scientific"},
    {"military", "military", "Military", "Scientific"},
    {"radar", "radar", "Radar Calibration", "Scientific"},
}};

constexpr double kNoStampAge = 999999.0;

// The endings of a category's cached copy and of its stamp in the cache
// folder.
constexpr std::string_view kCacheSuffix = ".tle";
constexpr std::string_view kStampSuffix = ".timestamp";

std::mutex& baseMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& baseOverride()
{
    static std::string base;
    return base;
}

std::string replaceAll(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// The stamp's seconds since 1970, or absent when there is no readable one.
std::optional<double> readStamp(const std::string& key)
{
    const auto content = Files::readFile(timestampFile(key));
    if (!content || !utf8::isValid(*content)) {
        return std::nullopt;
    }
    return parseDecimal(utf8::trimWhitespaceAndLineBreaks(*content));
}

double nowSeconds()
{
    return Date::now().timeIntervalSince1970();
}

// Shortest fixed-point text that reads back to the same value.
std::string stampText(double seconds)
{
    std::array<char, 128> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed);
    if (ec != std::errc()) {
        return formatShortest(seconds);
    }
    std::string text(buffer.data(), end);
    if (text.find('.') == std::string::npos) {
        text += ".0"; // always written with a fractional part
    }
    return text;
}

// Keeps a body that yielded element sets as the category's cached copy;
// true when both it and its stamp were written. The stamp is renewed only
// when the body itself was written, so an old copy is never passed off as
// fresh.
bool storeInCache(const std::string& key, const std::string& body)
{
    Files::createFolder(cacheDir());
    return Files::writeFileAtomically(cacheFile(key), body) &&
           Files::writeFileAtomically(timestampFile(key), stampText(nowSeconds()));
}

// What one download brought.
struct DownloadEnd {
    std::vector<TLEData> sets;
    CategoryOutcome outcome;
};

// One download's end, read by every load that waited for it and by the
// pictures those loads hand over meanwhile. Every holder only reads it; the
// last holder left may take its sets rather than copy them, which with a
// large category spares a copy of the whole catalogue.
class SharedEnd {
public:
    SharedEnd() noexcept = default;
    explicit SharedEnd(DownloadEnd end) : box_(std::make_shared<Box>(std::move(end))) {}
    SharedEnd(const SharedEnd& other) noexcept : box_(other.box_)
    {
        if (box_) {
            // Only a holder can make another, so the count cannot reach
            // one behind anybody's back.
            box_->holders.fetch_add(1, std::memory_order_relaxed);
        }
    }
    SharedEnd(SharedEnd&& other) noexcept = default;
    SharedEnd& operator=(SharedEnd other) noexcept
    {
        reset();
        box_ = std::move(other.box_);
        return *this;
    }
    ~SharedEnd() { reset(); }

    explicit operator bool() const noexcept { return box_ != nullptr; }
    const DownloadEnd& operator*() const noexcept { return box_->end; }
    const DownloadEnd* operator->() const noexcept { return &box_->end; }

    // The sets, and this holder lets go: moved out when nobody else holds
    // the end any more, copied otherwise. When the copy runs out, this
    // still holds it.
    std::vector<TLEData> takeSets()
    {
        std::vector<TLEData> sets;
        // Acquire: every other holder's reading happened before it let go.
        if (box_->holders.load(std::memory_order_acquire) == 1) {
            sets = std::move(box_->end.sets);
        } else {
            sets = box_->end.sets;
        }
        reset();
        return sets;
    }
private:
    struct Box {
        explicit Box(DownloadEnd e) noexcept : end(std::move(e)) {}
        DownloadEnd end;
        std::atomic<long> holders{1};
    };
    void reset() noexcept
    {
        if (box_) {
            box_->holders.fetch_sub(1, std::memory_order_acq_rel);
            box_.reset();
        }
    }

    std::shared_ptr<Box> box_;
};
using Waiter = platform::Reply<SharedEnd>;

// Downloads under way, by category key and address, with everyone waiting
// for each answer. Main thread only.
std::map<std::string, std::vector<Waiter>>& flights()
{
    static std::map<std::string, std::vector<Waiter>> table;
    return table;
}

// Ends a download: everyone waiting hears the answer (or why there is
// none), once. Takes no memory.
void endDownload(const std::string& flight, const platform::Outcome<SharedEnd>& outcome) noexcept
{
    const auto found = flights().find(flight);
    if (found == flights().end()) {
        return;
    }
    const std::vector<Waiter> waiting = std::move(found->second);
    flights().erase(found);
    for (const Waiter& waiter : waiting) {
        if (outcome.value) {
            waiter(*outcome.value);
        } else {
            waiter.fail(outcome.failure);
        }
    }
}

// The table's category with the key, or null.
const TLECategory* findCategory(const std::vector<TLECategory>& table, const std::string& key)
{
    const auto category =
        std::find_if(table.begin(), table.end(), [&](const TLECategory& c) { return c.name == key; });
    return category == table.end() ? nullptr : &*category;
}

// What a download under way is known by: the category and its address.
std::string flightKey(const TLECategory& category)
{
    return category.name + '\n' + category.url;
}

std::string statusFailure(int status)
{
    return "HTTP " + std::to_string(status);
}

// After a failed download: the cached copy that stands in, if any.
std::vector<TLEData> fallBack(const std::string& key, CategoryOutcome& outcome)
{
    auto cached = loadCached(key);
    if (!cached) {
        return {};
    }
    outcome.cachedCopyStamp = readStamp(key);
    outcome.usingCachedCopy = true;
    return std::move(*cached);
}

// The user's words for why a transfer gave no answer.
std::string downloadFailureText(const platform::HttpResult& result)
{
    using platform::HttpFailure;
    switch (result.failure) {
    case HttpFailure::TimedOut: return "timed out";
    case HttpFailure::TooLarge: return "answer too large";
    case HttpFailure::TooLargeUnpacked: return "answer too large once unpacked";
    case HttpFailure::CutShort: return "connection closed before the answer ended";
    case HttpFailure::RedirectLoop: return "redirect loop";
    case HttpFailure::FileMissing: return "file not found";
    case HttpFailure::FileUnreadable: return "file could not be read";
    case HttpFailure::CannotUnpack: return "answer could not be unpacked";
    case HttpFailure::NoThread: return "download could not be started";
    case HttpFailure::NoMemory: return "out of memory";
    case HttpFailure::Cancelled: return "cancelled";
    case HttpFailure::InvalidAddress: return "no valid address";
    case HttpFailure::UnusableProxy: return result.error.value_or("proxy cannot be used");
    case HttpFailure::NoConnection:
    case HttpFailure::None: break;
    }
    return "no connection";
}

// The user's words for a download whose answer never reached its reading.
std::string wayFailureText(platform::Failure failure)
{
    return failure == platform::Failure::OutOfThreads ? "download could not be started"
                                                      : std::string(platform::failureText(failure));
}

// Reads a category's answer into its element sets, with `source` = key,
// and keeps a body that yielded some as the cached copy (then `downloaded`).
// Only such a body counts as the category's answer. Anything else (a failed
// transfer, an error status, an error page or a rate-limit notice) sets
// `failure` and leaves the cache and its stamp as they were; the last good
// copy then stands in. Throws when the reading gives out (memory).
std::vector<TLEData> readAnswer(const std::string& key, platform::HttpResult& result, CategoryOutcome& outcome)
{
    if (result.error) {
        // A stalled transfer is not a missing connection, nor is an
        // answer too long to take or cut short: say which.
        outcome.failure = downloadFailureText(result);
        return {};
    }
    if (result.status != 0 && (result.status < 200 || result.status > 299)) {
        // Only an HTTP answer has a status; a file address has none.
        outcome.failure = statusFailure(result.status);
        return {};
    }
    // A source in another encoding (a Latin-1 name) is read with its
    // stray bytes replaced, and kept so, rather than refused whole.
    if (!utf8::isValid(result.body)) {
        result.body = utf8::replaceInvalid(result.body);
    }
    auto sets = parseAuto(result.body);
    if (sets.empty()) {
        outcome.failure = "no element sets in the answer";
        return {};
    }
    // Sets that could not be kept are still this load's, but the load does
    // not count as a download that renews the cache.
    const bool stored = storeInCache(key, result.body);
    for (auto& set : sets) {
        set.source = key;
    }
    outcome.downloaded = stored;
    outcome.notStored = !stored;
    return sets;
}

// A pool thread's reading of a category's answer, into what every waiter
// shares. The answer is stored before the download ends, so that a load
// which no longer finds it under way reads the new copy.
SharedEnd readDownload(const std::string& key, platform::HttpResult result)
{
    DownloadEnd end;
    end.outcome.key = key;
    try {
        end.sets = readAnswer(key, result, end.outcome);
    } catch (...) {
        // The reading gave out (memory, with a very large answer): the
        // download ends as a failure with its reason, and the last good
        // copy stands in.
        end.sets.clear();
        end.outcome.downloaded = false;
        end.outcome.failure = std::string(platform::failureText(platform::failureOf(std::current_exception())));
    }
    std::string().swap(result.body);
    if (end.outcome.failure) {
        end.sets = fallBack(key, end.outcome);
    }
    return SharedEnd(std::move(end));
}

// Whether the category's download is under way. Main thread only.
bool underWay(const std::vector<TLECategory>& table, const std::string& key)
{
    const TLECategory* category = findCategory(table, key);
    return category != nullptr && flights().count(flightKey(*category)) != 0;
}

// Downloads one category of the given table, or waits for its download
// when one is under way. Main thread only. The waiter hears once, later.
void downloadCategory(const std::vector<TLECategory>& table, const std::string& key, const Waiter& waiter)
{
    const TLECategory* category = findCategory(table, key);
    if (category == nullptr || !platform::Http::isValidUrl(category->url)) {
        waiter(SharedEnd(DownloadEnd{{}, CategoryOutcome{key, false, "no valid address", false, std::nullopt}}));
        return;
    }
    // Whoever asks for a category while its answer is awaited hears that
    // answer (or its failure) too, rather than asking again or reading the
    // copy that the answer is about to replace.
    std::string flight = flightKey(*category);
    if (const auto found = flights().find(flight); found != flights().end()) {
        found->second.push_back(waiter);
        return;
    }
    // The request first: its completion comes later, never inline, and
    // finds the download in the table by then.
    platform::Http::get<SharedEnd>(
        category->url, platform::Owner{},
        [key](platform::HttpResult result) { return readDownload(key, std::move(result)); },
        [flight](platform::Outcome<SharedEnd> outcome) { endDownload(flight, outcome); });
    flights().emplace(std::move(flight), std::vector<Waiter>{waiter});
}

// The result of a load that cannot go on, made with the load so that
// telling it takes no memory: every category says the load failed until
// its own outcome comes in.
CategoriesLoad failedLoad(const std::vector<std::string>& keys)
{
    CategoriesLoad load;
    load.setsChanged = false;
    load.outcomes.reserve(keys.size());
    for (const auto& key : keys) {
        CategoryOutcome outcome;
        outcome.key = key;
        outcome.loadFailed = true;
        load.outcomes.push_back(std::move(outcome));
    }
    return load;
}

// Tells why the load could not go on: only its kind, which takes no memory
// and cannot be too long for anything; it is worded where it is shown.
CategoriesLoad& tellFailure(CategoriesLoad& load, platform::Failure failure) noexcept
{
    for (auto& outcome : load.outcomes) {
        if (outcome.loadFailed) {
            outcome.loadFailure = failure;
        }
    }
    return load;
}

// Sets read once and shared, read-only, by the jobs that make pictures.
using SharedSets = std::shared_ptr<const std::vector<TLEData>>;

// Everything one load holds. Main thread only; the jobs it sets going take
// copies of what they read.
struct LoadState {
    LoadState(std::vector<std::string> k, platform::Owner o, platform::Reply<CategoriesLoad> r,
              std::shared_ptr<CategoriesLoad> f)
        : keys(std::move(k)), owner(std::move(o)), reply(std::move(r)), failed(std::move(f)), ends(keys.size()),
          failures(keys.size(), platform::Failure::None), standIns(keys.size())
    {
    }
    const std::vector<std::string> keys;
    // Whom the load is for: its steps and pictures are dropped once the
    // owner is gone, as its completion is.
    const platform::Owner owner;
    // The load's own answer: settled once; dropped unsettled, it fails.
    const platform::Reply<CategoriesLoad> reply;
    // What the load's failure tells; each category's own outcome replaces
    // its line as it comes in.
    const std::shared_ptr<CategoriesLoad> failed;
    // Per key, what its download or cached copy brought, or why not.
    std::vector<SharedEnd> ends;
    std::vector<platform::Failure> failures;
    // Per key whose download runs: its cached copy, which stands in for it
    // in the pictures handed over before the answer.
    std::vector<SharedSets> standIns;
    // The imported sets, read once for all the pictures of the load.
    SharedSets imported;
    std::function<void(CategoriesLoad)> interim;
    std::size_t pending = 0; // downloads not yet in
    bool started = false;    // every key has been set going
    std::uint64_t pictures = 0; // pictures with sets taken so far, numbering them
    std::uint64_t handedOver = 0; // the number of the last picture handed over
};

// One key's outcome in a result: what its download or copy brought, or,
// when the answer never reached its reading, that failure.
CategoryOutcome outcomeOf(const std::string& key, const SharedEnd& end, platform::Failure failure)
{
    if (end) {
        return end->outcome;
    }
    return CategoryOutcome{key, false, wayFailureText(failure), false, std::nullopt};
}

// Appends a part to the sets of a result, taking it whole when it is the
// first.
void append(std::vector<TLEData>& sets, std::vector<TLEData> part)
{
    if (sets.empty()) {
        sets = std::move(part);
    } else {
        sets.insert(sets.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
}

// The whole result, off the main thread: every set that came in (or the
// copy standing in for a download whose answer never reached its
// reading), the imported sets, merged. Each end's sets are taken by the
// last load to hold them.
CategoriesLoad wholeResult(const std::vector<std::string>& keys, std::vector<SharedEnd>& ends,
                           const std::vector<platform::Failure>& failures)
{
    CategoriesLoad result;
    std::vector<TLEData> sets;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        CategoryOutcome outcome = outcomeOf(keys[i], ends[i], failures[i]);
        if (ends[i]) {
            append(sets, ends[i].takeSets());
        } else {
            append(sets, fallBack(keys[i], outcome));
        }
        result.outcomes.push_back(std::move(outcome));
    }
    append(sets, CustomTLEStore::load());
    result.sets = merge(std::move(sets));
    return result;
}

void finish(const std::shared_ptr<LoadState>& state)
{
    // The ends go with the job, which lets go of them on its thread: a load
    // that ran out merging tells only that it did.
    std::vector<SharedEnd> ends;
    ends.swap(state->ends);
    platform::releaseInBackground(std::exchange(state->imported, nullptr));
    for (auto& standIn : state->standIns) {
        platform::releaseInBackground(std::exchange(standIn, nullptr));
    }
    platform::runInBackground<CategoriesLoad>(
        state->reply, [keys = state->keys, ends = std::move(ends), failures = state->failures]() mutable {
            return wholeResult(keys, ends, failures);
        });
}

// A picture of the load while downloads run: each key's sets that came in,
// or its stand-in, and the imported sets, merged.
// `taken` holds sets that are the picture's own already (a stand-in that
// no later picture needs).
CategoriesLoad picture(const std::vector<std::string>& keys, const std::vector<SharedEnd>& ends,
                       const std::vector<SharedSets>& standIns, const SharedSets& imported, bool withSets,
                       std::vector<TLEData> taken = {})
{
    CategoriesLoad load;
    load.complete = false;
    load.setsChanged = withSets;
    std::vector<TLEData> sets = std::move(taken);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        load.outcomes.push_back(ends[i] ? ends[i]->outcome
                                        : CategoryOutcome{keys[i], false, std::nullopt, false, std::nullopt});
        if (!withSets) {
            continue;
        }
        const std::vector<TLEData>* part = ends[i] ? &ends[i]->sets : standIns[i].get();
        if (part != nullptr) {
            sets.insert(sets.end(), part->begin(), part->end());
        }
    }
    if (withSets && imported) {
        sets.insert(sets.end(), imported->begin(), imported->end());
    }
    load.sets = merge(std::move(sets));
    return load;
}

// Hands a picture to the interim receiver: nothing is said after the whole
// result, nor by a picture whose sets are older than those of one handed
// over already (an empty one is not handed over).
void showPicture(LoadState& state, std::uint64_t number, CategoriesLoad load)
{
    if (state.reply.settled() || (number != 0 && number < state.handedOver) ||
        (number != 0 && load.sets.empty())) {
        return;
    }
    state.handedOver = std::max(state.handedOver, number);
    state.interim(std::move(load));
}

// Hands the picture known so far to the interim receiver: the sets that
// have come in, the stand-ins of the downloads still running and the
// imported sets; or, without `withSets`, only the outcomes so far.
// `outdated` is a picture nobody will see, let go of on the pool thread.
void handOverPicture(const std::shared_ptr<LoadState>& state, bool withSets,
                     std::optional<CategoriesLoad> outdated = std::nullopt)
{
    const std::uint64_t number = withSets ? ++state->pictures : 0;
    platform::runInBackground<CategoriesLoad>(
        state->owner,
        [keys = state->keys, ends = state->ends, standIns = state->standIns, imported = state->imported, withSets,
         outdated = std::move(outdated)]() mutable {
            outdated.reset();
            return picture(keys, ends, standIns, imported, withSets);
        },
        [state, number](platform::Outcome<CategoriesLoad> outcome) {
            if (outcome.value) {
                showPicture(*state, number, std::move(*outcome.value));
            }
        });
}

// The end of one of the load's downloads: its outcome is shown at once
// while others still run, and so are its sets when its category had no
// copy standing in (they bring satellites not shown yet).
void land(const std::shared_ptr<LoadState>& state, std::size_t index, platform::Outcome<SharedEnd> outcome)
{
    if (state->reply.settled()) {
        return;
    }
    const bool newSatellites = outcome.value && !(*outcome.value)->sets.empty() && !state->standIns[index];
    if (outcome.value) {
        state->ends[index] = std::move(*outcome.value);
    }
    state->failures[index] = outcome.failure;
    platform::releaseInBackground(std::exchange(state->standIns[index], nullptr));
    --state->pending;
    state->failed->outcomes[index] = outcomeOf(state->keys[index], state->ends[index], outcome.failure);
    if (!state->started) {
        return;
    }
    if (state->pending == 0) {
        finish(state);
    } else if (state->interim) {
        handOverPicture(state, newSatellites);
    }
}

Waiter landing(const std::shared_ptr<LoadState>& state, std::size_t index)
{
    Waiter waiter(platform::Owner{},
                  [state, index](platform::Outcome<SharedEnd> outcome) { land(state, index, std::move(outcome)); });
    ++state->pending;
    return waiter;
}

// What the caches hold for a load, read off the main thread and already in
// the shape the load keeps, so that the main thread only takes it over.
struct Survey {
    std::vector<SharedEnd> fresh; // per key not downloading, its fresh copy
    std::vector<SharedSets> standIns; // per key to download, with pictures: its copy of any age
    SharedSets imported;
    std::optional<CategoriesLoad> picture; // the first picture, when downloads run
};

// Reads the caches of a load's keys on a pool thread. The keys whose
// download the load waits for already are only read for a stand-in. When
// nothing is left to download, the load ends here, in one step.
Survey survey(const std::vector<std::string>& keys, const std::vector<bool>& downloading, bool pictures,
              const platform::Reply<CategoriesLoad>& load)
{
    Survey found;
    found.fresh.resize(keys.size());
    found.standIns.resize(keys.size());
    std::size_t toDownload = 0;
    std::vector<std::vector<TLEData>> copies(pictures ? keys.size() : 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!downloading[i] && !isCacheStale(keys[i])) {
            if (auto copy = loadCached(keys[i])) {
                found.fresh[i] = SharedEnd(
                    DownloadEnd{std::move(*copy), CategoryOutcome{keys[i], false, std::nullopt, false, std::nullopt}});
                continue;
            }
        }
        ++toDownload;
        if (pictures) {
            if (auto copy = loadCached(keys[i])) {
                copies[i] = std::move(*copy);
            }
        }
    }
    if (toDownload == 0) {
        load(wholeResult(keys, found.fresh, std::vector<platform::Failure>(keys.size())));
        return found;
    }
    if (!pictures) {
        return found;
    }
    found.imported = std::make_shared<const std::vector<TLEData>>(CustomTLEStore::load());
    std::vector<TLEData> taken;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (copies[i].empty()) {
            continue;
        }
        if (toDownload == 1) {
            // The one stand-in has only this picture to be in: the next
            // thing its category brings is its download's answer.
            taken = std::move(copies[i]);
        } else {
            found.standIns[i] = std::make_shared<const std::vector<TLEData>>(std::move(copies[i]));
        }
    }
    found.picture = picture(keys, found.fresh, found.standIns, found.imported, true, std::move(taken));
    return found;
}

// Main thread: every key not served from its fresh copy and not waited for
// yet is downloaded (or waits for a download under way by now).
void setGoing(const std::shared_ptr<LoadState>& state, const std::vector<TLECategory>& table,
              const std::vector<bool>& downloading, Survey found)
{
    if (state->reply.settled()) {
        return;
    }
    const auto& keys = state->keys;
    // The first picture was made of the copies on disk as they were read:
    // a download that has ended since then shows its own sets instead.
    bool landedMeanwhile = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const bool landed = state->ends[i] || state->failures[i] != platform::Failure::None;
        landedMeanwhile = landedMeanwhile || (downloading[i] && landed);
        if (!state->ends[i]) {
            state->standIns[i] = std::move(found.standIns[i]);
        }
        if (found.fresh[i]) {
            state->failed->outcomes[i] = found.fresh[i]->outcome;
            state->ends[i] = std::move(found.fresh[i]);
        } else if (!downloading[i]) {
            downloadCategory(table, keys[i], landing(state, i));
        }
    }
    state->imported = std::move(found.imported);
    state->started = true;
    if (state->pending == 0) {
        finish(state);
    } else if (found.picture && landedMeanwhile) {
        handOverPicture(state, true, std::move(found.picture));
    } else if (found.picture) {
        // What is at hand shows now; the downloads still running follow.
        showPicture(*state, ++state->pictures, std::move(*found.picture));
    }
}

} // namespace

void setServiceBaseURL(std::string base)
{
    std::lock_guard lock(baseMutex());
    baseOverride() = std::move(base);
}

std::string serviceBaseURL()
{
    std::lock_guard lock(baseMutex());
    return baseOverride().empty() ? std::string(defaultServiceBaseURL) : baseOverride();
}

std::string celestrakURL(const std::string& group)
{
    return serviceBaseURL() + servicePath + "?GROUP=" + group + "&FORMAT=json";
}

std::vector<TLECategory> builtinCategories()
{
    std::vector<TLECategory> list;
    list.reserve(kBuiltinRows.size());
    for (const auto& row : kBuiltinRows) {
        list.push_back(TLECategory{row.key, celestrakURL(row.group), row.description, row.section, false});
    }
    return list;
}

std::vector<TLECategory> categories()
{
    auto list = builtinCategories();
    for (const auto& source : UserTLESourceStore::load()) {
        list.push_back(source.asCategory());
    }
    return list;
}

std::vector<TLEData> parseAuto(std::string_view text)
{
    if (OMMParser::looksLikeJSON(text)) {
        auto sets = OMMParser::parse(text);
        if (!sets.empty()) {
            return sets;
        }
    }
    return TLEParser::parse(text);
}

std::filesystem::path cacheDir()
{
    const auto folder = Files::dataFolder() / "tle";
    Files::createFolder(folder);
    return folder;
}

std::string filenameForCategory(const std::string& key)
{
    return replaceAll(replaceAll(key, ':', '-'), '/', '_');
}

std::filesystem::path cacheFile(const std::string& key)
{
    return Files::dataFolder() / "tle" / (filenameForCategory(key) + std::string(kCacheSuffix));
}

std::filesystem::path timestampFile(const std::string& key)
{
    return Files::dataFolder() / "tle" / (filenameForCategory(key) + std::string(kStampSuffix));
}

std::size_t removeLeftoverTemporaries()
{
    return Files::removeStaleTemporaries(cacheDir(), [](std::string_view target) {
        return target.ends_with(kCacheSuffix) || target.ends_with(kStampSuffix);
    });
}

bool isCacheStale(const std::string& key, double maxAgeHours)
{
    const auto stamp = readStamp(key);
    if (!stamp) {
        return true;
    }
    return nowSeconds() - *stamp > maxAgeHours * 3600.0;
}

std::optional<std::vector<TLEData>> loadCached(const std::string& key)
{
    const auto content = Files::readFile(cacheFile(key));
    if (!content || !utf8::isValid(*content)) {
        return std::nullopt;
    }
    auto sets = parseAuto(*content);
    if (sets.empty()) {
        return std::nullopt;
    }
    for (auto& set : sets) {
        set.source = key;
    }
    return sets;
}

double oldestCacheAge(const std::vector<std::string>& keys)
{
    double oldest = 0.0;
    const double now = nowSeconds();
    for (const auto& key : keys) {
        const auto stamp = readStamp(key);
        if (!stamp) {
            return kNoStampAge;
        }
        oldest = std::max(oldest, now - *stamp);
    }
    return oldest;
}

void fetchCategory(const std::string& key, std::function<void(std::optional<std::vector<TLEData>>)> completion)
{
    fetchCategory(key, platform::Owner{}, std::move(completion));
}

void fetchCategory(const std::string& key, platform::Owner owner,
                   std::function<void(std::optional<std::vector<TLEData>>)> completion)
{
    const auto table = categories();
    const Waiter waiter(std::move(owner),
                        [completion = std::move(completion)](platform::Outcome<SharedEnd> outcome) {
                            if (outcome.value && !(*outcome.value)->sets.empty()) {
                                completion(outcome.value->takeSets());
                            } else {
                                completion(std::nullopt);
                            }
                        });
    platform::WithdrawUnlessMade guard(waiter);
    // A key or an address that cannot be used is answered like any other
    // download: later, through the same request.
    downloadCategory(table, key, waiter);
    guard.made();
}

void loadCategories(const std::vector<std::string>& keys, bool forceDownload,
                    std::function<void(CategoriesLoad)> completion, std::function<void(CategoriesLoad)> interim)
{
    loadCategories(keys, forceDownload, platform::Owner{}, std::move(completion), std::move(interim));
}

void loadCategories(const std::vector<std::string>& keys, bool forceDownload, platform::Owner owner,
                    std::function<void(CategoriesLoad)> completion, std::function<void(CategoriesLoad)> interim)
{
    // The table is read here, where the settings are.
    auto table = categories();
    auto failed = std::make_shared<CategoriesLoad>(failedLoad(keys));
    const platform::Reply<CategoriesLoad> reply(
        owner,
        [failed, completion = std::move(completion)](platform::Outcome<CategoriesLoad> outcome) {
            completion(outcome.value ? std::move(*outcome.value) : std::move(tellFailure(*failed, outcome.failure)));
        });
    platform::WithdrawUnlessMade guard(reply);
    auto state = std::make_shared<LoadState>(keys, std::move(owner), reply, std::move(failed));
    state->interim = std::move(interim);
    // What is downloading is decided now, as the load is asked for: a
    // download under way is joined at once, so that its answer is this
    // load's even when it comes while the caches are read. A forced load's
    // downloads are under way before this returns, so that any load asked
    // for after it waits for their answers.
    std::vector<bool> downloading(keys.size(), false);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (forceDownload || underWay(table, keys[i])) {
            downloading[i] = true;
            downloadCategory(table, keys[i], landing(state, i));
        }
    }
    // Every file is read and parsed in the background so that a large cache
    // never holds up the main thread.
    platform::runInBackground<Survey>(
        state->owner,
        [keys, downloading, pictures = bool(state->interim), reply]() {
            return survey(keys, downloading, pictures, reply);
        },
        [state, table = std::move(table), downloading](platform::Outcome<Survey> found) {
            if (!found.value) {
                state->reply.fail(found.failure);
                return;
            }
            setGoing(state, table, downloading, std::move(*found.value));
        });
    guard.made();
}

void fetchCategories(const std::vector<std::string>& keys, std::function<void(std::vector<TLEData>)> completion)
{
    loadCategories(keys, false, [completion = std::move(completion)](CategoriesLoad load) {
        completion(std::move(load.sets));
    });
}

void fetchCategories(const std::set<std::string>& keys, std::function<void(std::vector<TLEData>)> completion)
{
    fetchCategories(std::vector<std::string>(keys.begin(), keys.end()), std::move(completion));
}

std::string describeCategory(const std::string& key)
{
    for (const auto& category : categories()) {
        if (category.name == key) {
            return category.description.empty() ? key : category.description;
        }
    }
    return key;
}

void fetchByNoradId(std::int64_t noradId, std::function<void(std::optional<TLEData>)> completion)
{
    fetchByNoradId(noradId, platform::Owner{}, std::move(completion));
}

void fetchByNoradId(std::int64_t noradId, platform::Owner owner, std::function<void(std::optional<TLEData>)> completion)
{
    const std::string url =
        serviceBaseURL() + servicePath + "?CATNR=" + std::to_string(noradId) + "&FORMAT=json";
    // An address that cannot be formed fails in the request, later, like
    // any other.
    platform::Http::get<std::optional<TLEData>>(
        url, std::move(owner),
        [](platform::HttpResult result) -> std::optional<TLEData> {
            if (result.error) {
                return std::nullopt;
            }
            if (!utf8::isValid(result.body)) {
                result.body = utf8::replaceInvalid(result.body);
            }
            auto sets = parseAuto(result.body);
            if (sets.empty()) {
                return std::nullopt;
            }
            return std::move(sets.front());
        },
        [completion = std::move(completion)](platform::Outcome<std::optional<TLEData>> outcome) {
            completion(outcome.value ? std::move(*outcome.value) : std::nullopt);
        });
}

bool isFresherOrPreferred(const TLEData& candidate, const TLEData& chosen)
{
    const auto candidateEpoch = candidate.epochDate();
    const auto chosenEpoch = chosen.epochDate();
    if (!candidateEpoch || !chosenEpoch) {
        return false;
    }
    const double d = candidateEpoch->timeIntervalSince(*chosenEpoch);
    if (d > 60.0) {
        return true;
    }
    if (d < -60.0) {
        return false;
    }
    return candidate.source == "custom" && chosen.source != "custom";
}

std::vector<TLEData> merge(std::vector<TLEData> sets)
{
    std::unordered_map<std::int64_t, std::size_t> slotOf;
    std::vector<TLEData> chosen;
    std::vector<std::set<std::string>> sources;
    slotOf.reserve(sets.size());
    for (auto& set : sets) {
        const auto [it, inserted] = slotOf.try_emplace(set.noradId, chosen.size());
        const std::size_t slot = it->second;
        if (inserted) {
            sources.emplace_back();
        }
        if (!set.source.empty()) {
            sources[slot].insert(set.source);
        }
        if (inserted) {
            chosen.push_back(std::move(set));
        } else if (isFresherOrPreferred(set, chosen[slot])) {
            chosen[slot] = std::move(set);
        }
    }
    for (std::size_t slot = 0; slot < chosen.size(); ++slot) {
        std::string joined;
        for (const auto& key : sources[slot]) {
            if (!joined.empty()) {
                joined += ',';
            }
            joined += key;
        }
        chosen[slot].source = std::move(joined);
    }
    return chosen;
}

} // namespace zelvane::TLEManager
