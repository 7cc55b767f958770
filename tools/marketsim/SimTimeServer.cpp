/*
 * Answers SNTP queries on a loopback UDP socket from one background thread, using the system clock
 * shifted by an offset. Start opens the socket and a pipe before it launches the thread, and Serve
 * then sleeps in poll on both. Stop writes a byte to the pipe, joins the thread and only then
 * closes the handles, so the thread does not poll a closed one. The offset is atomic because the
 * thread reads it while other threads may set it.
 */
#include "SimTimeServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>

#include "net/Sntp.h"

namespace kiboro::marketsim {
namespace {

constexpr std::uint32_t kReferenceId = 0x53494D00;  // "SIM", the clock a stratum 1 server names
constexpr std::int8_t kPrecision = -20;             // about a microsecond

}  // namespace

SimTimeServer::~SimTimeServer() { Stop(); }

std::string SimTimeServer::Start() {
    if (Socket_ >= 0) return "the time server is already started";
    Socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port stays zero here, which makes bind pick a free one; getsockname then writes the
    // chosen port back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (Socket_ < 0 || ::bind(Socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(Socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(Wake_, O_CLOEXEC) != 0) {
        // Read errno before Stop, since its close calls may overwrite it.
        const std::string reason = std::generic_category().message(errno);
        Stop();
        return "cannot open the time server's UDP port on 127.0.0.1: " + reason;
    }
    Port_ = ntohs(address.sin_port);
    Thread_ = std::thread([this] { Serve(); });
    return {};
}

void SimTimeServer::Stop() {
    // No thread exists after a failed Start or an earlier Stop, and then only the handles still
    // open are closed.
    if (Thread_.joinable()) {
        const char stop = 0;
        while (::write(Wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        Thread_.join();
    }
    for (int* handle : {&Socket_, &Wake_[0], &Wake_[1]}) {
        if (*handle >= 0) ::close(*handle);
        *handle = -1;
    }
}

// Kept in whole nanoseconds: 2.5 becomes 2500000000, and even 1e9 seconds gives 1e18, which fits
// 64 bits.
void SimTimeServer::SetClockOffset(double seconds) { OffsetNs_ = std::llround(seconds * 1e9); }

std::chrono::system_clock::time_point SimTimeServer::Now() const {
    return std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                  std::chrono::nanoseconds(OffsetNs_.load()));
}

void SimTimeServer::Serve() {
    const auto serverTime = [this] { return net::ToNtpTimestamp(Now()); };
    for (;;) {
        pollfd waits[2] = {{Socket_, POLLIN, 0}, {Wake_[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the socket, so that waiting requests cannot delay a stop.
        if (waits[1].revents != 0) return;
        std::uint8_t datagram[512];
        sockaddr_storage client{};
        socklen_t length = sizeof client;
        // MSG_DONTWAIT matters because poll can report a datagram that the kernel then drops; a
        // blocking read would wait where the pipe cannot wake it.
        const ssize_t size = ::recvfrom(Socket_, datagram, sizeof datagram, MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&client), &length);
        // Taken before decoding, so that the client can subtract the time spent here from the
        // round trip.
        const net::NtpTimestamp received = serverTime();
        if (size < 0) continue;
        const std::optional<net::SntpPacket> request =
            net::DecodeSntpPacket(std::span(datagram, static_cast<std::size_t>(size)));
        if (!request || request->mode != net::kSntpClientMode) continue;
        net::SntpPacket answer;
        answer.version = request->version;
        answer.mode = net::kSntpServerMode;
        answer.stratum = 1;
        answer.poll = request->poll;
        answer.precision = kPrecision;
        answer.referenceId = kReferenceId;
        answer.reference = received;
        // The client's own transmit time goes back unchanged, which lets it match the answer to
        // its request.
        answer.originate = request->transmit;
        answer.receive = received;
        answer.transmit = serverTime();
        const net::SntpBytes bytes = net::EncodeSntpPacket(answer);
        ::sendto(Socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&client), length);
    }
}

}  // namespace kiboro::marketsim
