// The plain-HTTP fetch reading an arbitrary answer: libcurl takes the framing and our callbacks the
// status line, the headers and the body. A loopback server sends the input as the whole answer and
// closes, so every byte crosses a real connection.
//
// Redirects are refused (maxRedirects 0): a fuzzed Location must never send a request off this
// machine. Where a redirect would lead is fuzzed apart, on the same bytes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

#include "FuzzCheck.h"
#include "net/HttpGet.h"
#include "net/HttpUrl.h"

namespace net = kiboro::net;
using kiboro::fuzz::Require;

namespace {

// One listener for the whole run, serving one connection after the other: a listener per input
// would use up the loopback ports within a minute.
class AnswerServer {
  public:
    AnswerServer() {
        Listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        Require(Listener_ >= 0 &&
                    ::bind(Listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(Listener_, 8) == 0 &&
                    ::getsockname(Listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0,
                "a loopback port to serve on");
        Port_ = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }

    void SetAnswer(std::string answer) {
        const std::lock_guard lock(Mutex_);
        Answer_ = std::move(answer);
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port_) + "/version.txt"; }

  private:
    // Reads the request, sends the answer, ends its side and waits for the client to close, so the
    // next connection is only taken once the fetch is over.
    void Serve() {
        char buffer[4096];
        for (;;) {
            const int fd = ::accept(Listener_, nullptr, nullptr);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::string answer;
            {
                const std::lock_guard lock(Mutex_);
                answer = Answer_;
            }
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(fd);
        }
    }

    int Listener_ = -1;
    int Port_ = 0;
    std::mutex Mutex_;
    std::string Answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static AnswerServer& server = *new AnswerServer;  // serves until the process ends
    const std::string answer = kiboro::fuzz::Bytes(data, size);

    net::HttpGetOptions options;
    options.maxRedirects = 0;
    options.maxBody = 1024;  // small, so that fuzzed bodies reach the bound
    options.wait = std::chrono::milliseconds(2000);
    options.deadline = std::chrono::milliseconds(5000);
    server.SetAnswer(answer);
    const kiboro::core::Result<std::string> result = net::HttpGet(server.Url(), options);
    Require(result || !result.error().reason.empty(), "a failed fetch says why");
    Require(!result || result->size() <= options.maxBody, "a body is never longer than the bound");

    // The same bytes as a Location header's value.
    const kiboro::core::Result<net::HttpUrl> current =
        net::ParseHttpUrl("http://127.0.0.1:8123/dir/page?q=1");
    const kiboro::core::Result<net::HttpUrl> next = net::ResolveLocation(*current, answer);
    if (next) {
        Require(!next->host.empty() && next->port >= 1 && next->port <= 65535,
                "an address that is fetched names a host and a port");
        Require(!next->target.empty() && next->target.front() == '/', "a request target starts with /");
        Require(std::none_of(next->target.begin(), next->target.end(),
                             [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }),
                "a request target holds no blank or control byte, which would split the request line");
    }
    return 0;
}
