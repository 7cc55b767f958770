#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace kiboro::net::testing {

LoopbackServer::LoopbackServer() {
    Port_ = Server_.bind_to_any_port("127.0.0.1");
    if (Port_ <= 0) throw std::runtime_error("no loopback port for the test server");
}

void LoopbackServer::Start() {
    Thread_ = std::thread([this] { Server_.listen_after_bind(); });
    // stop() does nothing until the accept loop runs; one answered request proves that it does.
    httplib::Client("127.0.0.1", Port_).Get("/");
}

LoopbackServer::~LoopbackServer() {
    if (!Thread_.joinable()) return;
    Server_.stop();
    Thread_.join();
}

std::string LoopbackServer::Url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(Port_) + std::string(target);
}

PeerStep ReadRequest() { return {PeerStep::Kind::ReadRequest, {}, {}, 0}; }
PeerStep Send(std::string bytes) { return {PeerStep::Kind::Send, std::move(bytes), {}, 0}; }
PeerStep Pause(std::chrono::milliseconds time) { return {PeerStep::Kind::Pause, {}, time, 0}; }
PeerStep Trickle(std::string bytes, std::chrono::milliseconds every) {
    return {PeerStep::Kind::Trickle, std::move(bytes), every, 0};
}
PeerStep Stream(std::size_t count) { return {PeerStep::Kind::Stream, {}, {}, count}; }
PeerStep WaitForClose() { return {PeerStep::Kind::WaitForClose, {}, {}, 0}; }
PeerStep Close() { return {PeerStep::Kind::Close, {}, {}, 0}; }
PeerStep Reset() { return {PeerStep::Kind::Reset, {}, {}, 0}; }

namespace {

// Sends all of bytes; false once the client is gone.
bool SendAll(int fd, const char* bytes, std::size_t size, std::size_t& sent) {
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A listening socket on 127.0.0.1 and a port the system picks; returns the socket and its port.
std::pair<int, int> ListenOnLoopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no loopback port for the scripted peer");
    }
    return {fd, ntohs(address.sin_port)};
}

}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<PeerStep> script) : Script_(std::move(script)) {
    std::tie(Listener_, Port_) = ListenOnLoopback();
    Thread_ = std::thread([this] { Play(); });
}

ScriptedPeer::~ScriptedPeer() { Finish(); }

std::string ScriptedPeer::Url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(Port_) + std::string(target);
}

bool ScriptedPeer::WaitForRequest(std::chrono::milliseconds timeout) {
    std::unique_lock lock(Mutex_);
    return RequestRead_.wait_for(lock, timeout, [this] { return HasRequest_; });
}

bool ScriptedPeer::RequestRead() { return WaitForRequest(std::chrono::milliseconds(0)); }

ScriptedPeer::Record ScriptedPeer::Finish() {
    if (Thread_.joinable()) {
        // Shutting the listening socket down wakes an accept that no client will ever answer.
        ::shutdown(Listener_, SHUT_RDWR);
        Thread_.join();
        ::close(Listener_);
    }
    return Record_;
}

void ScriptedPeer::Play() {
    const int fd = ::accept(Listener_, nullptr, nullptr);
    if (fd < 0) return;
    Record_.connected = true;
    bool open = true;
    char buffer[4096];
    for (const PeerStep& step : Script_) {
        switch (step.kind) {
            case PeerStep::Kind::ReadRequest:
                while (Record_.request.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0) break;
                    Record_.request.append(buffer, static_cast<std::size_t>(n));
                }
                {
                    const std::lock_guard lock(Mutex_);
                    HasRequest_ = true;
                }
                RequestRead_.notify_all();
                break;
            case PeerStep::Kind::Send:
                SendAll(fd, step.bytes.data(), step.bytes.size(), Record_.sent);
                break;
            case PeerStep::Kind::Pause:
                std::this_thread::sleep_for(step.pause);
                break;
            case PeerStep::Kind::Trickle:
                for (const char byte : step.bytes) {
                    std::this_thread::sleep_for(step.pause);
                    if (!SendAll(fd, &byte, 1, Record_.sent)) break;
                }
                break;
            case PeerStep::Kind::Stream: {
                const std::string block(64 * 1024, 'x');
                for (std::size_t left = step.count; left > 0;) {
                    const std::size_t n = std::min(left, block.size());
                    if (!SendAll(fd, block.data(), n, Record_.sent)) break;
                    left -= n;
                }
                break;
            }
            case PeerStep::Kind::WaitForClose:
                while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
                }
                break;
            case PeerStep::Kind::Close:
                ::shutdown(fd, SHUT_WR);
                break;
            case PeerStep::Kind::Reset: {
                const linger abort{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                ::close(fd);
                open = false;
                break;
            }
        }
        if (!open) return;
    }
    ::close(fd);
}

int ClosedLoopbackPort() {
    const auto [fd, port] = ListenOnLoopback();
    ::close(fd);
    return port;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : Name_(name) {
    if (const char* old = std::getenv(name)) {
        Had_ = true;
        Old_ = old;
    }
    ::setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv() {
    if (Had_) {
        ::setenv(Name_.c_str(), Old_.c_str(), 1);
    } else {
        ::unsetenv(Name_.c_str());
    }
}

}  // namespace kiboro::net::testing
