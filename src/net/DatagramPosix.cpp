// POSIX side of the datagram exchange: getaddrinfo, connected UDP sockets and poll.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "net/Datagram.h"

namespace kiboro::net {

using core::Error;

namespace {

using Addresses = std::vector<DatagramAddress>;

std::string SystemMessage(int error) { return std::generic_category().message(error); }

// A name lookup that the thread running it and the caller waiting for it share, so that an answer
// that comes after the caller has given up lands in memory that is still there.
struct Lookup {
    // Guards the three members below. Run fills them under it in one block, and
    // ResolveDatagramService reads them while still holding it, so the caller never sees done set
    // beside a half-written result.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Addresses addresses;
    std::string error;  // why there are no addresses

    void Run(const std::string& host, std::uint16_t port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        // The mutex is not held during this call. A waiter whose deadline passes must take the
        // mutex again before wait_until can return, so holding it here would tie the caller to a
        // lookup that hangs.
        const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        Addresses resolved;
        std::string failure;
        if (status != 0) {
            // EAI_SYSTEM means that the reason is in errno; the other codes are getaddrinfo's own,
            // which only gai_strerror can put into words.
            failure = "cannot find " + host + ": " +
                      (status == EAI_SYSTEM ? SystemMessage(errno) : std::string(::gai_strerror(status)));
        } else {
            for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
                DatagramAddress address;
                // An address too long for the buffer is left out whole, since a shortened one
                // would name some other place or none.
                if (a->ai_addrlen > address.bytes.size()) continue;
                std::memcpy(address.bytes.data(), a->ai_addr, a->ai_addrlen);
                address.length = a->ai_addrlen;
                resolved.push_back(address);
            }
            ::freeaddrinfo(found);
            // Keeps the rule that an empty error comes with at least one address. MeasureClock
            // relies on it when it takes an index modulo the number of addresses.
            if (resolved.empty()) failure = "cannot find " + host + ": it has no address";
        }
        {
            const std::lock_guard lock(mutex);
            addresses = std::move(resolved);
            error = std::move(failure);
            done = true;
        }
        finished.notify_all();
    }
};

}  // namespace

core::Result<Addresses> ResolveDatagramService(const core::HostPort& service,
                                               std::chrono::steady_clock::time_point deadline) {
    // getaddrinfo has no time limit of its own: it runs on a thread of its own.
    auto lookup = std::make_shared<Lookup>();
    try {
        // The detached thread may outlive this call and its arguments, so it holds copies of host
        // and port and a share of the Lookup. Whichever side finishes last frees it.
        std::thread([lookup, host = service.host, port = service.port] { lookup->Run(host, port); }).detach();
    } catch (const std::system_error& error) {
        return Error{"cannot look up " + service.host + ": " + error.what()};
    }
    std::unique_lock lock(lookup->mutex);
    // The predicate covers an answer that came before the wait began as well as a spurious
    // wake-up.
    if (!lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; })) {
        return Error{"cannot find " + service.host + ": the name service did not answer in time"};
    }
    if (!lookup->error.empty()) return Error{lookup->error};
    return lookup->addresses;
}

core::Result<DatagramSocket> DatagramSocket::Connect(const DatagramAddress& peer) {
    const auto* address = reinterpret_cast<const sockaddr*>(peer.bytes.data());
    const int handle = ::socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (handle < 0) return Error{"cannot open a socket: " + SystemMessage(errno)};
    // Connected, the socket takes datagrams from the peer alone and learns of its refusals.
    if (::connect(handle, address, static_cast<socklen_t>(peer.length)) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(handle);
        return Error{"cannot reach the address: " + SystemMessage(error)};
    }
    return DatagramSocket(handle);
}

DatagramSocket::DatagramSocket(DatagramSocket&& other) noexcept : Handle_(other.Handle_) {
    // A handle of -1 marks a socket that owns nothing; the destructor skips it, so the descriptor
    // is closed once.
    other.Handle_ = -1;
}

DatagramSocket& DatagramSocket::operator=(DatagramSocket&& other) noexcept {
    // Without this test a move onto itself would close the handle and then forget it.
    if (this != &other) {
        if (Handle_ >= 0) ::close(Handle_);
        Handle_ = other.Handle_;
        other.Handle_ = -1;
    }
    return *this;
}

DatagramSocket::~DatagramSocket() {
    if (Handle_ >= 0) ::close(Handle_);
}

core::MaybeError DatagramSocket::Send(std::span<const std::uint8_t> datagram) {
    for (;;) {
        const ssize_t sent = ::send(Handle_, datagram.data(), datagram.size(), 0);
        if (sent == static_cast<ssize_t>(datagram.size())) return std::nullopt;
        if (sent < 0 && errno == EINTR) continue;
        return Error{"cannot send: " + (sent < 0 ? SystemMessage(errno) : std::string("cut short"))};
    }
}

// An empty optional means that the deadline passed, while an empty vector inside it is a real
// datagram of no bytes. Errors are kept for failures of the socket.
core::Result<std::optional<std::vector<std::uint8_t>>> DatagramSocket::Receive(
    std::chrono::steady_clock::time_point deadline) {
    using std::chrono::milliseconds;
    using Datagram = std::optional<std::vector<std::uint8_t>>;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return Datagram();
        // Rounded up: a wait cut to whole milliseconds below what is left would only come round
        // again.
        const auto wait = std::chrono::ceil<milliseconds>(left);
        pollfd entry{Handle_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) return Error{"cannot wait for an answer: " + SystemMessage(errno)};
        // A timeout and an interrupted wait both go back to the clock at the top, which alone
        // decides whether time is up.
        if (ready <= 0) continue;
        std::vector<std::uint8_t> datagram(1024);
        // The socket itself is blocking. MSG_DONTWAIT keeps recv from waiting past the deadline
        // when the datagram that poll announced has been discarded meanwhile, as the kernel may do
        // on a bad checksum.
        const ssize_t size = ::recv(Handle_, datagram.data(), datagram.size(), MSG_DONTWAIT);
        if (size >= 0) {
            datagram.resize(static_cast<std::size_t>(size));
            return Datagram(std::move(datagram));
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        if (errno == ECONNREFUSED) return Error{"nothing answers on that port (refused)"};
        return Error{"cannot receive: " + SystemMessage(errno)};
    }
}

}  // namespace kiboro::net
