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
// bytes) is bounded by HttpGetOptions::wait, not the whole fetch. The body ends as the chunked coding
// or "Content-Length" says; a body with neither ends when the server closes the connection or stays
// silent for the wait, and what has arrived by then is the body. Interim responses 100 are skipped.
// The call is synchronous; nothing survives it.

#include <chrono>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace kiboro::net {

inline constexpr std::string_view kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; .NET CLR 2.0.50727)";

struct HttpGetOptions {
    std::chrono::milliseconds wait{10000};  // bound of each single wait
    int maxRedirects = 10;                  // one more redirect than this fails the fetch
};

struct HttpGetResult {
    std::string body;  // the status-200 response's body, every byte as received (zero bytes too)
    MaybeError error;  // why the fetch failed; body is then empty
};

HttpGetResult HttpGet(std::string_view address, const HttpGetOptions& options = {});

// The body of HttpGet when it succeeded, otherwise the empty text: the caller's only sign of failure.
std::string HttpGetText(std::string_view address, const HttpGetOptions& options = {});

}  // namespace kiboro::net
