#pragma once
// HttpGetText: a plain-HTTP GET of a small text file, the program's only request of its own.
//
// The request on the wire is exactly
//     GET <path and query> HTTP/1.1
//     Host: <host>[:<port> when not 80]
//     User-Agent: <kUserAgent>
//     <empty line>
// with no other header, no proxy whatever the environment says, no cookies and no credentials.
// Redirects with status 301, 302 and 303 are followed (ResolveLocation), at most
// HttpGetOptions::maxRedirects in a row. Every single wait (connecting, sending, each wait for more
// bytes) is bounded by HttpGetOptions::wait, and the whole fetch, redirects included, by
// HttpGetOptions::deadline, so a server that trickles bytes cannot hold it for ever. The body ends
// as the chunked coding or "Content-Length" says; a body with neither ends when the server closes
// the connection or stays silent for the wait, and what has arrived by then is the body. A body of
// the final response longer than HttpGetOptions::maxBody fails the fetch as soon as the byte past
// the bound arrives: the text fetched is small, and a hostile answer must not fill the memory.
// Interim responses 100 are skipped. The call is synchronous, can be stopped from another thread
// through its stop token, and throws nothing (running out of memory is a failure); nothing
// survives it.

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace kiboro::net {

inline constexpr std::string_view kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; .NET CLR 2.0.50727)";

struct HttpGetOptions {
    std::chrono::milliseconds wait{10000};         // bound of each single wait
    int maxRedirects = 10;                         // one more redirect than this fails the fetch
    std::chrono::milliseconds deadline{30000};     // bound of the whole fetch
    std::size_t maxBody = std::size_t{64} * 1024;  // bound of the body, in bytes
};

// The status-200 response's body, every byte as received (zero bytes too), or why the fetch failed.
// A stop requested through stop ends the fetch at once as a failure.
core::Result<std::string> HttpGet(std::string_view address, const HttpGetOptions& options = {},
                                  std::stop_token stop = {});

// The body of HttpGet when it succeeded, otherwise the empty text: the caller's only sign of failure.
std::string HttpGetText(std::string_view address, const HttpGetOptions& options = {});

}  // namespace kiboro::net
