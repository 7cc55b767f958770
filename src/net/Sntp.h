#pragma once
// The PC's clock measured against true time: the Simple Network Time Protocol (RFC 4330) over UDP.
//
// The packet functions are pure. MeasureClock asks a server four times, one request after the
// other, and keeps the answer that took the least time on the way; it holds no state between calls,
// touches nothing global and throws nothing, so any thread may call it (the order window does so on
// a worker thread shortly before an order).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace kiboro::net {

// A time on the wire: seconds since 1900-01-01 00:00 UTC in the high 32 bits, the fraction of the
// second in the low 32. Times are only ever subtracted, modulo 2^64, so the rollover of the seconds
// in 2036 needs no case of its own.
using NtpTimestamp = std::uint64_t;

// The wall-clock time t as an NTP timestamp (a resolution of 2^-32 s, about 0.23 ns).
NtpTimestamp ToNtpTimestamp(std::chrono::system_clock::time_point t);

inline constexpr std::size_t kSntpPacketSize = 48;
inline constexpr std::uint8_t kSntpClientMode = 3;
inline constexpr std::uint8_t kSntpServerMode = 4;
inline constexpr std::uint8_t kSntpUnsynchronised = 3;  // the leap indicator of a server without time
inline constexpr std::uint8_t kSntpKissOfDeath = 0;     // the stratum of a refusal
inline constexpr std::uint8_t kSntpLowestStratum = 15;  // above it (16 on): a server without time

// The header of an NTP packet, field by field (RFC 4330, section 4).
struct SntpPacket {
    std::uint8_t leap = 0;        // leap indicator, 0 to 3
    std::uint8_t version = 4;     // 0 to 7
    std::uint8_t mode = 0;        // 0 to 7: 3 a client's request, 4 a server's answer
    std::uint8_t stratum = 0;     // 1 a reference clock, 2 to 15 its servers' servers
    std::int8_t poll = 0;         // log2 of seconds
    std::int8_t precision = 0;    // log2 of seconds
    std::uint32_t rootDelay = 0;  // seconds, 16.16 fixed point
    std::uint32_t rootDispersion = 0;
    std::uint32_t referenceId = 0;  // the kiss code (four ASCII letters) in a refusal
    NtpTimestamp reference = 0;
    NtpTimestamp originate = 0;  // an answer's: the request's transmit timestamp, copied back
    NtpTimestamp receive = 0;    // when the request reached the server (server clock)
    NtpTimestamp transmit = 0;   // when the packet left its sender (the sender's clock)

    friend bool operator==(const SntpPacket&, const SntpPacket&) = default;
};

using SntpBytes = std::array<std::uint8_t, kSntpPacketSize>;

// The packet's 48 bytes in network byte order; a field wider than its bits (leap above 3, version
// or mode above 7) is cut to them.
SntpBytes EncodeSntpPacket(const SntpPacket& packet);

// The header at the start of a datagram; std::nullopt when it is shorter than 48 bytes. Bytes after
// the header (extension fields, a key and digest) are ignored.
std::optional<SntpPacket> DecodeSntpPacket(std::span<const std::uint8_t> datagram);

// A client's request that leaves at transmit: version 4, client mode, every other field zero.
SntpPacket SntpRequest(NtpTimestamp transmit);

// Why a datagram that came for a request gives no time.
struct SntpRejection {
    enum class Kind {
        Stray,        // not the answer to the request sent: the answer may still come
        Unusable,     // the answer to the request, but it holds no usable time
        KissOfDeath,  // the server refuses to be asked: ask it no more
    };
    Kind kind = Kind::Stray;
    std::string reason;  // for the user
};

// The server's answer in datagram to the request that left at sent, or why it gives no time. Stray:
// too short, not a server's answer (mode 4), or an originate timestamp that is zero or other than
// sent (an answer to another request, or a forged one). Kiss-o'-death: stratum 0, the reason names
// its code. Unusable: a server whose clock is not synchronised (leap indicator 3, or a stratum above
// 15), or no receive or transmit time.
core::Result<SntpPacket, SntpRejection> CheckSntpAnswer(std::span<const std::uint8_t> datagram,
                                                        NtpTimestamp sent);

// What one exchange tells, in seconds.
struct ClockSample {
    double offset = 0;  // true time minus the PC's clock: positive when the PC's clock is behind
    double delay = 0;   // the round trip less the time the server held the request
};

// t1 the request left and t4 the answer arrived (the PC's clock), t2 the request arrived and t3 the
// answer left (the server's clock): offset ((t2 - t1) + (t3 - t4)) / 2, delay (t4 - t1) - (t3 - t2).
ClockSample ComputeClockSample(NtpTimestamp t1, NtpTimestamp t2, NtpTimestamp t3, NtpTimestamp t4);

// The sample of an answer that CheckSntpAnswer let through, arrived at t4, or why its times cannot be
// right (Unusable): a negative delay (the server claims to have held the request longer than the
// whole round trip took) or a delay longer than limit, which no answer waited for within limit has.
core::Result<ClockSample, SntpRejection> CheckClockSample(const SntpPacket& answer, NtpTimestamp t4,
                                                          std::chrono::milliseconds limit);

struct ClockMeasurement {
    std::string server;  // "HOST:PORT" as it was given
    double offset = 0;   // seconds; true time minus the PC's clock
    double delay = 0;    // seconds; the round trip of the sample kept
};

inline constexpr std::chrono::milliseconds kClockMeasurementLimit{3000};

// Measures the PC's clock against the SNTP server hostPort ("host:port" as ParseHostPort takes it,
// Endpoints::TimeServer): four requests one after the other, each on a socket of its own and to the
// next of the addresses the host resolves to, each timed by the wall clock when it leaves and when
// its answer arrives. Each datagram is checked by CheckSntpAnswer and its sample by
// CheckClockSample: after a stray one the wait for the answer goes on, an unusable answer ends the
// request, a kiss-o'-death the measurement; a request with no answer is skipped. The sample with the least
// delay is kept. The whole measurement, the name lookup included, ends within limit, each request waiting for
// at most its share of the time left. No usable answer at all is an error with one sentence for the user
// saying why.
core::Result<ClockMeasurement> MeasureClock(std::string_view hostPort,
                                            std::chrono::milliseconds limit = kClockMeasurementLimit);

}  // namespace kiboro::net
