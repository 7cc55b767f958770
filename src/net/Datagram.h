#pragma once
// The operating system's side of the clock measurement: a service's name resolved to its addresses,
// and a datagram socket that talks to one of them. One implementation file per platform
// (DatagramPosix.cpp). Nothing here keeps state between calls, so any thread may use it.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Endpoints.h"
#include "core/Error.h"

namespace kiboro::net {

// One address of a datagram service (IPv6 or IPv4 with the port), as the socket calls take it.
struct DatagramAddress {
    std::array<unsigned char, 128> bytes{};  // the system's socket address of the address's family
    std::size_t length = 0;                  // of it, in bytes
};

// The addresses the service's host resolves to, in the order the system prefers them, each with the
// service's port; or why there are none. A lookup not ended by deadline is given up: it goes on in
// the background until the system's own resolver gives up, and its answer is dropped.
core::Result<std::vector<DatagramAddress>> ResolveDatagramService(
    const core::HostPort& service, std::chrono::steady_clock::time_point deadline);

// A datagram socket that sends to one address and takes datagrams from that address only. Closed
// when destroyed.
class DatagramSocket {
  public:
    static core::Result<DatagramSocket> Connect(const DatagramAddress& peer);
    DatagramSocket(DatagramSocket&& other) noexcept;
    DatagramSocket& operator=(DatagramSocket&& other) noexcept;
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;
    ~DatagramSocket();

    core::MaybeError Send(std::span<const std::uint8_t> datagram);
    // The next datagram from the peer (at most 1024 bytes of it), waiting until deadline:
    // std::nullopt when none came by then; an error when the peer's host refused the last datagram
    // sent (nothing listens on that port) or the socket failed.
    core::Result<std::optional<std::vector<std::uint8_t>>> Receive(
        std::chrono::steady_clock::time_point deadline);

  private:
    explicit DatagramSocket(int handle) : Handle_(handle) {}
    int Handle_ = -1;
};

}  // namespace kiboro::net
