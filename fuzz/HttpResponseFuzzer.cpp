// The plain-HTTP fetch reading an arbitrary answer: libcurl takes the framing and our callbacks the
// status line, the headers and the body. A scripted loopback peer sends the input as the whole
// answer and closes, so every byte crosses a real connection.
//
// Redirects are refused (maxRedirects 0): a fuzzed Location must never send a request off this
// machine. Where a redirect would lead is fuzzed apart, on the same bytes.

#include "FuzzCheck.h"
#include "net/HttpGet.h"
#include "net/HttpUrl.h"
#include "net/NetTestSupport.h"

namespace net = kiboro::net;
using kiboro::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer = kiboro::fuzz::Bytes(data, size);

    net::HttpGetOptions options;
    options.maxRedirects = 0;
    options.maxBody = 1024;  // small, so that fuzzed bodies reach the bound
    options.wait = std::chrono::milliseconds(2000);
    options.deadline = std::chrono::milliseconds(5000);
    net::testing::ScriptedPeer peer(
        {net::testing::ReadRequest(), net::testing::Send(answer), net::testing::Close()});
    const net::HttpGetResult result = net::HttpGet(peer.Url("/version.txt"), options);
    peer.Finish();
    Require(!result.error || result.body.empty(), "a failed fetch has no body");
    Require(result.body.size() <= options.maxBody, "a body is never longer than the bound");

    // The same bytes as a Location header's value.
    const net::ParsedHttpUrl current = net::ParseHttpUrl("http://127.0.0.1:8123/dir/page?q=1");
    const std::string next = net::ResolveLocation(current.url, answer);
    const net::ParsedHttpUrl parsed = net::ParseHttpUrl(next);
    if (!parsed.error) {
        Require(!parsed.url.host.empty() && parsed.url.port >= 1 && parsed.url.port <= 65535,
                "an address that is fetched names a host and a port");
        Require(!parsed.url.target.empty() && parsed.url.target.front() == '/',
                "a request target starts with /");
    }
    return 0;
}
