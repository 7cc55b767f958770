/*
 * Measures how far the local clock is from a time server's. MeasureClock looks the server up once,
 * sends a few requests in turn over its addresses and keeps the sample with the shortest delay.
 * Each request runs through AskOnce, which encodes and sends a packet, then puts what arrives
 * through CheckSntpAnswer and CheckClockSample in that order, as the second relies on the
 * originate time the first has matched. Times are 64-bit NTP values, seconds in the upper half and
 * fractions in the lower, and one deadline covers the lookup and all requests.
 */
#include "net/Sntp.h"

#include <sstream>
#include <vector>

#include "core/Endpoints.h"
#include "net/Datagram.h"

namespace kiboro::net {

using core::Result;

namespace {

constexpr std::uint64_t kUnixEpochInNtpSeconds = 2208988800;  // 1900-01-01 to 1970-01-01
constexpr double kFractionsPerSecond = 4294967296.0;          // 2^32
constexpr int kRequests = 4;

// Bytes at offset, most significant first.
template <typename T>
T ReadBigEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value = 0;
    // The caller must make sure that offset + sizeof(T) bytes are there; DecodeSntpPacket does so
    // with its size check.
    for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | bytes[offset + i]);
    return value;
}

template <typename T>
void WriteBigEndian(SntpBytes& bytes, std::size_t offset, T value) {
    // Goes from the last byte to the first, taking the low byte each time. The test comes before
    // the decrement, so the unsigned index ends after 0 without being used wrapped.
    for (std::size_t i = sizeof(T); i-- > 0;) {
        bytes[offset + i] = static_cast<std::uint8_t>(value & 0xFF);
        value = static_cast<T>(value >> 8);
    }
}

// later - earlier in seconds; right for any two times less than 68 years apart.
double SecondsBetween(NtpTimestamp later, NtpTimestamp earlier) {
    // The unsigned subtraction wraps and the cast gives it a sign, so the order of the two and a
    // change of NTP era both come out right: from second 0xFFFFFFFF to second 1 of the next era is
    // 2 s, not minus 136 years.
    return static_cast<double>(static_cast<std::int64_t>(later - earlier)) / kFractionsPerSecond;
}

// A kiss code as the server sent it: its letters, or its bytes in hexadecimal when they are not all
// printable ASCII, so that nothing from the server can drive a terminal.
std::string KissCode(std::uint32_t referenceId) {
    std::string letters;
    bool printable = true;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>((referenceId >> shift) & 0xFF);
        // Codes shorter than four letters are padded with zero bytes, which are not part of the
        // text.
        if (c == '\0') continue;
        // Bytes from 0x80 up fail one of the two bounds whether char is signed or not.
        printable = printable && c >= 0x20 && c < 0x7F;
        letters += c;
    }
    if (printable) return "\"" + letters + "\"";
    std::ostringstream hex;
    hex << "0x" << std::hex << referenceId;
    return hex.str();
}

std::string SecondsText(double seconds) {
    std::ostringstream text;
    text << seconds << " s";
    return text.str();
}

std::string SecondsText(std::chrono::milliseconds time) {
    return SecondsText(std::chrono::duration<double>(time).count());
}

}  // namespace

NtpTimestamp ToNtpTimestamp(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto sinceEpoch = t.time_since_epoch();
    // floor, not a cast, keeps the remainder from being negative before 1970: -0.25 s becomes
    // second -1 and 750,000,000 ns.
    const auto seconds = floor<std::chrono::seconds>(sinceEpoch);
    const auto nanoseconds = duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count();
    // The seconds modulo 2^32: the era is dropped, as the wire format drops it.
    const auto ntpSeconds = static_cast<std::uint64_t>(seconds.count()) + kUnixEpochInNtpSeconds;
    // Nanoseconds stay below 2^30, so the shift fits in 64 bits, and the quotient stays below
    // 2^32, so it cannot reach into the seconds. Half a second gives 2^31.
    const std::uint64_t fraction = (static_cast<std::uint64_t>(nanoseconds) << 32) / 1'000'000'000;
    return (ntpSeconds << 32) | fraction;
}

SntpBytes EncodeSntpPacket(const SntpPacket& packet) {
    SntpBytes bytes{};
    // Two bits of leap, three of version, three of mode: leap 0, version 4 and mode 3 make 0x23.
    // The masks keep an oversized value out of its neighbour's bits.
    bytes[0] = static_cast<std::uint8_t>(((packet.leap & 0x3) << 6) | ((packet.version & 0x7) << 3) |
                                         (packet.mode & 0x7));
    bytes[1] = packet.stratum;
    bytes[2] = static_cast<std::uint8_t>(packet.poll);
    bytes[3] = static_cast<std::uint8_t>(packet.precision);
    WriteBigEndian(bytes, 4, packet.rootDelay);
    WriteBigEndian(bytes, 8, packet.rootDispersion);
    WriteBigEndian(bytes, 12, packet.referenceId);
    WriteBigEndian(bytes, 16, packet.reference);
    WriteBigEndian(bytes, 24, packet.originate);
    WriteBigEndian(bytes, 32, packet.receive);
    WriteBigEndian(bytes, 40, packet.transmit);
    return bytes;
}

std::optional<SntpPacket> DecodeSntpPacket(std::span<const std::uint8_t> datagram) {
    // A longer datagram is accepted and the bytes after the fixed header, such as an
    // authenticator, are ignored.
    if (datagram.size() < kSntpPacketSize) return std::nullopt;
    SntpPacket packet;
    packet.leap = static_cast<std::uint8_t>(datagram[0] >> 6);
    packet.version = static_cast<std::uint8_t>((datagram[0] >> 3) & 0x7);
    packet.mode = static_cast<std::uint8_t>(datagram[0] & 0x7);
    packet.stratum = datagram[1];
    packet.poll = static_cast<std::int8_t>(datagram[2]);
    packet.precision = static_cast<std::int8_t>(datagram[3]);
    packet.rootDelay = ReadBigEndian<std::uint32_t>(datagram, 4);
    packet.rootDispersion = ReadBigEndian<std::uint32_t>(datagram, 8);
    packet.referenceId = ReadBigEndian<std::uint32_t>(datagram, 12);
    packet.reference = ReadBigEndian<NtpTimestamp>(datagram, 16);
    packet.originate = ReadBigEndian<NtpTimestamp>(datagram, 24);
    packet.receive = ReadBigEndian<NtpTimestamp>(datagram, 32);
    packet.transmit = ReadBigEndian<NtpTimestamp>(datagram, 40);
    return packet;
}

SntpPacket SntpRequest(NtpTimestamp transmit) {
    SntpPacket request;
    request.mode = kSntpClientMode;
    // A server copies this time into the originate field of its answer, which is how
    // CheckSntpAnswer recognises the answer.
    request.transmit = transmit;
    return request;
}

// The order of the checks matters. Stray tells AskOnce to go on listening, so it is settled first;
// the other kinds end the request. The kiss code comes before the leap test because such a packet
// usually claims an unsynchronised clock too, and would otherwise pass for merely unusable,
// leaving MeasureClock to ask again.
Result<SntpPacket, SntpRejection> CheckSntpAnswer(std::span<const std::uint8_t> datagram, NtpTimestamp sent) {
    using Kind = SntpRejection::Kind;
    const std::optional<SntpPacket> answer = DecodeSntpPacket(datagram);
    if (!answer) {
        return SntpRejection{Kind::Stray, "the answer is " + std::to_string(datagram.size()) +
                                              " bytes long, too short for SNTP"};
    }
    if (answer->mode != kSntpServerMode) {
        return SntpRejection{Kind::Stray,
                             "the answer is not a server's (mode " + std::to_string(answer->mode) + ")"};
    }
    // Before anything the answer says is believed, it must be the answer to this request.
    if (answer->originate == 0 || answer->originate != sent)
        return SntpRejection{Kind::Stray, "the answer is not one to the request sent"};
    if (answer->stratum == kSntpKissOfDeath) {
        return SntpRejection{Kind::KissOfDeath,
                             "the server refused with kiss code " + KissCode(answer->referenceId)};
    }
    if (answer->leap == kSntpUnsynchronised) {
        return SntpRejection{Kind::Unusable, "the server's clock is not synchronised"};
    }
    if (answer->stratum > kSntpLowestStratum) {
        return SntpRejection{Kind::Unusable, "the server's clock is not synchronised (stratum " +
                                                 std::to_string(answer->stratum) + ")"};
    }
    if (answer->receive == 0) return SntpRejection{Kind::Unusable, "the answer has no receive time"};
    if (answer->transmit == 0) return SntpRejection{Kind::Unusable, "the answer has no transmit time"};
    return *answer;
}

// t1 and t4 are read from the local clock, t2 and t3 from the server's. With t1 = 100, t2 = 105.1,
// t3 = 105.3 and t4 = 100.4 the offset is (5.1 + 4.9) / 2 = 5 s and the delay 0.4 - 0.2 = 0.2 s. A
// positive offset means that the server is ahead.
ClockSample ComputeClockSample(NtpTimestamp t1, NtpTimestamp t2, NtpTimestamp t3, NtpTimestamp t4) {
    // Each difference apart, so that neither sum can leave the range of the differences.
    return {(SecondsBetween(t2, t1) + SecondsBetween(t3, t4)) / 2,
            SecondsBetween(t4, t1) - SecondsBetween(t3, t2)};
}

Result<ClockSample, SntpRejection> CheckClockSample(const SntpPacket& answer, NtpTimestamp t4,
                                                    std::chrono::milliseconds limit) {
    using Kind = SntpRejection::Kind;
    const ClockSample sample = ComputeClockSample(answer.originate, answer.receive, answer.transmit, t4);
    const std::string delay = "the answer's delay of " + SecondsText(sample.delay);
    // Happens when the server claims to have held the request longer than the whole round trip
    // took, or when the local clock was set back in between.
    if (sample.delay < 0) return SntpRejection{Kind::Unusable, delay + " is negative"};
    if (sample.delay > std::chrono::duration<double>(limit).count())
        return SntpRejection{Kind::Unusable, delay + " is longer than the " + SecondsText(limit) + " waited"};
    return sample;
}

namespace {

// What one request came to.
struct Exchange {
    std::optional<ClockSample> sample;
    std::string fault;     // why there is no sample, unless the server was silent
    bool refused = false;  // a kiss-o'-death: ask the server no more
};

Exchange AskOnce(const DatagramAddress& address, std::chrono::steady_clock::time_point deadline,
                 std::chrono::milliseconds limit) {
    // A socket of its own per request: an answer to an earlier one cannot reach it.
    Result<DatagramSocket> socket = DatagramSocket::Connect(address);
    if (!socket) return {std::nullopt, socket.error().reason};
    // Read after the socket is connected, so that setting it up does not count as delay; t4 is
    // likewise read before the datagram is examined.
    const NtpTimestamp t1 = ToNtpTimestamp(std::chrono::system_clock::now());
    if (core::MaybeError error = socket->Send(EncodeSntpPacket(SntpRequest(t1))))
        return {std::nullopt, error->reason};
    // Holds the reason the latest stray datagram was turned away. If the deadline then passes it
    // is reported; still empty, it tells MeasureClock that the server was silent.
    std::string fault;
    for (;;) {
        const Result<std::optional<std::vector<std::uint8_t>>> datagram = socket->Receive(deadline);
        const NtpTimestamp t4 = ToNtpTimestamp(std::chrono::system_clock::now());
        if (!datagram) return {std::nullopt, datagram.error().reason};
        if (!*datagram) return {std::nullopt, fault};
        Result<SntpPacket, SntpRejection> answer = CheckSntpAnswer(**datagram, t1);
        if (answer) {
            Result<ClockSample, SntpRejection> sample = CheckClockSample(*answer, t4, limit);
            if (sample) return {*sample, {}};
            return {std::nullopt, sample.error().reason};
        }
        fault = answer.error().reason;
        // The answer itself may still come after a stray datagram; after the answer nothing will.
        if (answer.error().kind != SntpRejection::Kind::Stray) {
            return {std::nullopt, fault, answer.error().kind == SntpRejection::Kind::KissOfDeath};
        }
    }
}

}  // namespace

Result<ClockMeasurement> MeasureClock(std::string_view hostPort, std::chrono::milliseconds limit) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point deadline = Steady::now() + limit;
    const std::string server(hostPort);
    const std::optional<core::HostPort> service = core::ParseHostPort(hostPort);
    if (!service) return core::Error{"\"" + server + "\" is not the host and port of a time server."};
    const Result<std::vector<DatagramAddress>> addresses = ResolveDatagramService(*service, deadline);
    if (!addresses) {
        return core::Error{"Cannot ask the time server " + server + ": " + addresses.error().reason + "."};
    }

    std::optional<ClockSample> best;
    std::string lastFault;  // the latest reason a request gave no sample, other than silence
    for (int i = 0; i < kRequests; ++i) {
        // Each request may wait for its share of the time left, so that a silent one leaves the
        // others theirs.
        const Steady::time_point now = Steady::now();
        if (now >= deadline) break;
        // Four requests to two addresses go to 0, 1, 0, 1. With 4 s left the first may wait 1 s;
        // if it is done after 0.2 s, the second may wait 3.8 / 3, about 1.27 s. The limit passed
        // along is still that of the whole measurement.
        const Exchange exchange =
            AskOnce((*addresses)[i % addresses->size()], now + (deadline - now) / (kRequests - i), limit);
        // Uneven travel times can falsify the offset by at most half the delay, so the shortest
        // delay gives the tightest bound. On a tie the earlier sample stays.
        if (exchange.sample && (!best || exchange.sample->delay < best->delay)) best = exchange.sample;
        if (!exchange.fault.empty()) lastFault = exchange.fault;
        // A refusal ends the asking, but a sample from an earlier request still counts.
        if (exchange.refused) break;
    }
    if (best) return ClockMeasurement{server, best->offset, best->delay};
    const std::string within = " within " + SecondsText(limit);
    if (lastFault.empty()) return core::Error{"No answer from the time server " + server + within + "."};
    return core::Error{"No usable answer from the time server " + server + within + ": " + lastFault + "."};
}

}  // namespace kiboro::net
