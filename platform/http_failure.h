#pragma once

namespace zelvane::platform {

// Why a transfer gave no answer, for callers that tell the user.
enum class HttpFailure {
    None,
    Cancelled,        // aborted (the program quits) before it ended
    InvalidAddress,   // the text is no address get() can fetch
    NoConnection,     // no answer could be had from the peer
    TimedOut,         // a silence, or the whole transfer, lasted too long
    TooLarge,         // the bytes that came passed the bound
    TooLargeUnpacked, // a compressed body passed the bound once unpacked
    CutShort,         // the peer closed the connection before the announced body had come
    RedirectLoop,     // redirects went round without end
    FileMissing,      // a file: address whose file is not there
    FileUnreadable,   // a file: address whose file is there but cannot be read
    CannotUnpack,     // a compressed body that is corrupt, cut short or in an unknown encoding
    NoThread,         // the system refused a thread the transfer needs
    NoMemory,         // memory ran out for the transfer's own work (its lookup, its hand-over)
    UnusableProxy,    // the environment names a proxy that cannot be used; the error says which and why
};

} // namespace zelvane::platform
