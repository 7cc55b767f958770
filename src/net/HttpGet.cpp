#include "net/HttpGet.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <new>

#include "net/HttpUrl.h"
#include "text/Cp932.h"

namespace kiboro::net {

using core::Error;

namespace {

using Clock = std::chrono::steady_clock;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

void EnsureCurlReady() { static const CurlGlobal global; }

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

// An easy handle must leave its multi handle before either is cleaned up.
class Attached {
  public:
    Attached(CURLM* multi, CURL* easy)
        : Multi_(multi), Easy_(easy), Ok_(curl_multi_add_handle(multi, easy) == CURLM_OK) {}
    ~Attached() {
        if (Ok_) curl_multi_remove_handle(Multi_, Easy_);
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    bool ok() const { return Ok_; }

  private:
    CURLM* Multi_;
    CURL* Easy_;
    bool Ok_;
};

// What one request/response exchange learned. The header fields describe the latest response, so
// an interim 100 is replaced by the response that follows it.
struct Exchange {
    std::size_t maxBody = 0;
    Clock::time_point lastActivity = Clock::now();
    int status = 0;
    bool headersDone = false;
    bool chunked = false;
    bool hasLength = false;
    std::string location;
    std::string body;
    bool outOfMemory = false;
    bool tooLong = false;  // the body went past maxBody and was not read on
};

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

void ReadHeaderLine(Exchange& exchange, std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {
        const std::size_t maxBody = exchange.maxBody;
        const Clock::time_point lastActivity = exchange.lastActivity;
        exchange = Exchange{};
        exchange.maxBody = maxBody;
        exchange.lastActivity = lastActivity;
        const std::size_t blank = line.find(' ');
        int status = 0;
        for (std::size_t i = blank + 1; blank != std::string_view::npos && i < line.size() && i <= blank + 3;
             ++i) {
            if (line[i] < '0' || line[i] > '9') break;
            status = status * 10 + (line[i] - '0');
        }
        exchange.status = status;
        return;
    }
    line = Trim(line);
    if (line.empty()) {
        exchange.headersDone = true;
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (EqualsIgnoreAsciiCase(name, "Content-Length")) {
        exchange.hasLength = true;
    } else if (EqualsIgnoreAsciiCase(name, "Transfer-Encoding")) {
        // The last coding decides; without a comma, npos + 1 takes the whole value.
        const std::string_view last = Trim(value.substr(value.rfind(',') + 1));
        exchange.chunked = EqualsIgnoreAsciiCase(last, "chunked");
    } else if (EqualsIgnoreAsciiCase(name, "Location")) {
        exchange.location = value;
    }
}

// libcurl calls back through C: nothing may throw out of these.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    try {
        ReadHeaderLine(exchange, std::string_view(data, size * count));
    } catch (const std::bad_alloc&) {
        exchange.outOfMemory = true;
        return 0;
    }
    return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    if (size * count > exchange.maxBody - exchange.body.size()) {
        exchange.tooLong = true;
        return 0;
    }
    try {
        exchange.body.append(data, size * count);
    } catch (const std::bad_alloc&) {
        exchange.outOfMemory = true;
        return 0;
    }
    return size * count;
}

// Every byte on the wire, raw chunk framing included, restarts the wait; libcurl's own messages do not.
int OnWire(CURL*, curl_infotype type, char*, std::size_t, void* user) {
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN || type == CURLINFO_HEADER_OUT ||
        type == CURLINFO_DATA_OUT) {
        static_cast<Exchange*>(user)->lastActivity = Clock::now();
    }
    return 0;
}

std::string WaitText(std::chrono::milliseconds wait) { return std::to_string(wait.count()) + " ms"; }

// What bounds every exchange of one fetch.
struct FetchBounds {
    const HttpGetOptions& options;
    Clock::time_point deadline;
    std::stop_token stop;
};

// Runs one request to url; the reason when it failed, none when a response was read.
core::MaybeError RunExchange(CURLM* multi, const HttpUrl& url, const FetchBounds& bounds,
                             Exchange& exchange) {
    const HttpGetOptions& options = bounds.options;
    EasyPtr easy(curl_easy_init());
    if (!easy) return Error{"The HTTP client could not be created."};
    // libcurl's own header lines are switched off ("Accept:" with no value removes it) and ours are
    // given in wire order; the request target is set apart so that libcurl never rewrites the path.
    ListPtr headers;
    for (const std::string& line :
         {"Host: " + HostHeader(url), "User-Agent: " + std::string(kUserAgent), std::string("Accept:")}) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) return Error{"The HTTP client ran out of memory."};
        // grown heads the same list, one line longer: hand it over without freeing it.
        static_cast<void>(headers.release());
        headers.reset(grown);
    }
    const std::string server = "http://" + url.host + ":" + std::to_string(url.port) + "/";
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, server.c_str());
    curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, url.target.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 10240L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.wait.count()));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &OnWire);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A fetch ended by its deadline or a stop must not then wait for a name lookup that hangs.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif

    exchange.lastActivity = Clock::now();
    const Attached attached(multi, e);
    if (!attached.ok()) return Error{"The HTTP client could not start the request."};
    bool silent = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) return Error{"The HTTP client failed."};
        if (running == 0) break;
        if (bounds.stop.stop_requested()) return Error{"The fetch was stopped."};
        const Clock::time_point now = Clock::now();
        if (now >= bounds.deadline) {
            return Error{"The fetch from " + HostHeader(url) + " did not end within " +
                         WaitText(options.deadline) + "."};
        }
        const auto idle = now - exchange.lastActivity;
        if (idle >= options.wait) {
            silent = true;
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            std::min(options.wait - idle, bounds.deadline - now));
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(left.count()), nullptr) != CURLM_OK) {
            return Error{"The HTTP client failed."};
        }
    }
    if (exchange.outOfMemory) return Error{"The HTTP client ran out of memory."};
    // Only the body of the final response is wanted; that of a redirect or an error is dropped.
    if (exchange.tooLong) {
        if (exchange.status != 200) return {};
        return Error{"The answer from " + HostHeader(url) + " is longer than " +
                     std::to_string(options.maxBody) + " bytes."};
    }
    if (silent) {
        // Only a body without length or chunking may end in silence.
        if (exchange.headersDone && exchange.status >= 200 && !exchange.chunked && !exchange.hasLength)
            return {};
        return Error{"The server at " + HostHeader(url) + " stayed silent for " + WaitText(options.wait) +
                     "."};
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    if (result == CURLE_OPERATION_TIMEDOUT) {
        return Error{"The server at " + HostHeader(url) + " could not be reached within " +
                     WaitText(options.wait) + "."};
    }
    if (result != CURLE_OK) {
        return Error{"The fetch from " + HostHeader(url) + " failed: " + curl_easy_strerror(result) + "."};
    }
    return {};
}

core::Result<std::string> Fetch(std::string_view address, const HttpGetOptions& options,
                                std::stop_token stop) {
    const FetchBounds bounds{options, Clock::now() + options.deadline, std::move(stop)};
    core::Result<HttpUrl> url = ParseHttpUrl(address);
    if (!url) return url.error();
    EnsureCurlReady();
    // One multi handle per call: its connection cache lets a redirect to the same server reuse the
    // connection, and nothing of it outlives the call.
    const MultiPtr multi(curl_multi_init());
    if (!multi) return Error{"The HTTP client could not be created."};
    // A stop wakes the wait for the server at once; the callback is gone before the multi handle.
    const std::stop_callback wake(bounds.stop, [m = multi.get()] { curl_multi_wakeup(m); });
    for (int redirects = 0;; ++redirects) {
        Exchange exchange;
        exchange.maxBody = options.maxBody;
        if (core::MaybeError failed = RunExchange(multi.get(), *url, bounds, exchange))
            return std::move(*failed);
        if (exchange.status == 200) return std::move(exchange.body);
        const bool redirect = exchange.status == 301 || exchange.status == 302 || exchange.status == 303;
        if (!redirect || exchange.location.empty()) {
            return Error{"The server answered with status " + std::to_string(exchange.status) + "."};
        }
        if (redirects == options.maxRedirects) {
            return Error{"The server redirected more than " + std::to_string(options.maxRedirects) +
                         " times in a row."};
        }
        url = ResolveLocation(*url, exchange.location);
        if (!url)
            return Error{"The server redirected to an address that is not fetched. " + url.error().reason};
    }
}

}  // namespace

core::Result<std::string> HttpGet(std::string_view address, const HttpGetOptions& options,
                                  std::stop_token stop) {
    try {
        return Fetch(address, options, std::move(stop));
    } catch (const std::exception&) {
        return Error{"The fetch ran out of memory."};
    }
}

std::string HttpGetText(std::string_view address, const HttpGetOptions& options) {
    core::Result<std::string> body = HttpGet(address, options);
    return body ? *std::move(body) : std::string();
}

}  // namespace kiboro::net
