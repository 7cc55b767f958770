// The SNTP client: its packets against byte fixtures laid out as RFC 4330 draws them, the checks
// of an answer, the arithmetic of a sample, and whole measurements against loopback responders that
// answer as scripted (a forged answer first, a refusal, silence).
#include "net/Sntp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kiboro::net {

using core::Result;

namespace {

using std::chrono::system_clock;

// Digits are taken two at a time and spaces between pairs are skipped, so groups may hold any even
// number of digits: "23 000000" gives 23 00 00 00. A pair that does not start with a hex digit
// makes std::stoi throw, which fails the test that used the fixture.
std::vector<std::uint8_t> Hex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// Both parts are cut to the clock's own tick before they are added. The case of one nanosecond
// below therefore needs a system_clock that ticks in nanoseconds; a coarser one would turn it into
// zero.
system_clock::time_point UnixTime(std::int64_t seconds, std::int64_t nanoseconds = 0) {
    return system_clock::time_point(
        std::chrono::duration_cast<system_clock::duration>(std::chrono::seconds(seconds)) +
        std::chrono::duration_cast<system_clock::duration>(std::chrono::nanoseconds(nanoseconds)));
}

// A timestamp on the wire holds seconds since 1900 in its upper 32 bits and a binary fraction of a
// second in its lower 32, so half a second is 2^31, or 0x80000000.
TEST(SntpTimestamp, WallClockTimesOnTheWire) {
    struct Case {
        const char* name;
        system_clock::time_point time;
        NtpTimestamp wire;
    };
    // 1970 lies 2208988800 s (0x83AA7E80) after 1900. One nanosecond is 2^32 / 10^9 = 4.29 units
    // of the fraction and is cut to 4, where a conversion by way of microseconds would give 0. The
    // era ends at 2085978495 + 2208988800 = 2^32 - 1, so one second later the seconds wrap to 0
    // and only the quarter second, 0x40000000, is left.
    const Case cases[] = {
        {"1970, the Unix epoch", UnixTime(0), 0x83AA7E80'00000000},
        {"half a second", UnixTime(0, 500'000'000), 0x83AA7E80'80000000},
        {"one nanosecond, below a microsecond", UnixTime(0, 1), 0x83AA7E80'00000004},
        {"2025-01-01", UnixTime(1735689600), 0xEB1F0400'00000000},
        {"the last second of the first era", UnixTime(2085978495), 0xFFFFFFFF'00000000},
        {"2036-02-07 06:28:16, the second era starts at zero", UnixTime(2085978496, 250'000'000),
         0x00000000'40000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToNtpTimestamp(c.time), c.wire);
    }
}

// Every field set, each to a value that shows where its bytes went.
const SntpPacket kFullPacket = {
    .leap = 1,
    .version = 4,
    .mode = 4,
    .stratum = 2,
    .poll = 6,
    .precision = -20,
    .rootDelay = 0x00010203,
    .rootDispersion = 0x04050607,
    .referenceId = 0x0A0B0C0D,
    .reference = 0x1011121314151617,
    .originate = 0x2021222324252627,
    .receive = 0x3031323334353637,
    .transmit = 0x4041424344454647,
};
// The first byte packs three fields: 0x64 is 01 100 100 in binary, that is leap 1, version 4, mode
// 4. The precision of -20 is 0xEC in two's complement. The three literals join without a space,
// which Hex accepts because each ends on a whole byte.
constexpr std::string_view kFullPacketBytes =
    "64 02 06 EC  00 01 02 03  04 05 06 07  0A 0B 0C 0D"
    "10 11 12 13 14 15 16 17  20 21 22 23 24 25 26 27"
    "30 31 32 33 34 35 36 37  40 41 42 43 44 45 46 47";

// Each direction is held against the fixture and not against the other, so a mistake made alike in
// encoding and decoding cannot cancel out.
TEST(SntpPacket, EncodedAndDecodedFieldByField) {
    const SntpBytes encoded = EncodeSntpPacket(kFullPacket);
    EXPECT_EQ(std::vector<std::uint8_t>(encoded.begin(), encoded.end()), Hex(kFullPacketBytes));
    EXPECT_EQ(DecodeSntpPacket(Hex(kFullPacketBytes)), kFullPacket);

    // A request carries nothing but its first byte and the transmit timestamp: 0x23 is 00 100 011,
    // leap 0, version 4, mode 3 (client). A server returns that timestamp as originate, which is
    // what ties an answer to its request.
    const SntpBytes request = EncodeSntpPacket(SntpRequest(0xE1B2C3D4'12345678));
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin(), request.end()),
              Hex("23 000000 00000000 00000000 00000000  0000000000000000 0000000000000000 0000000000000000"
                  "E1B2C3D412345678"));
}

TEST(SntpPacket, OnlyAWholeHeaderIsDecodedAndWhatFollowsItIsIgnored) {
    std::vector<std::uint8_t> bytes = Hex(kFullPacketBytes);
    bytes.insert(bytes.end(), 20, 0xEE);  // a key identifier and a digest
    EXPECT_EQ(DecodeSntpPacket(bytes), kFullPacket);
    // The header is 48 bytes long, so 47 is the longest input that must still be refused.
    EXPECT_EQ(DecodeSntpPacket(std::span(bytes).first(47)), std::nullopt);
    EXPECT_EQ(DecodeSntpPacket({}), std::nullopt);
}

// Each case starts from the same good answer and spoils it in one respect, so the expected
// rejection can come from that change alone. Stray stands for datagrams that are no answer to this
// request, KissOfDeath for a refusal by the server, and Unusable for a real answer whose time
// cannot be used.
TEST(SntpAnswer, OnlyAServersSynchronisedAnswerToTheRequestSentIsUsed) {
    using Kind = SntpRejection::Kind;
    constexpr NtpTimestamp kSent = 0xE1B2C3D4'12345678;
    SntpPacket good;
    good.mode = kSntpServerMode;
    good.stratum = 1;
    good.referenceId = 0x47505300;  // "GPS"
    good.originate = kSent;
    good.receive = 0xE1B2C3D5'00000000;
    good.transmit = 0xE1B2C3D5'00010000;
    struct Case {
        const char* name;
        // Applied to a copy of the good answer before it is encoded; size then cuts or extends the
        // encoded bytes, which no change to a field could do.
        std::function<void(SntpPacket&)> change;
        std::size_t size;
        std::optional<Kind> rejected;  // std::nullopt: the answer is used
        const char* reason;            // part of the reason
    };
    // Where two checks could apply, the case fixes which comes first. A kiss-o'-death with a
    // foreign originate timestamp must be Stray and not KissOfDeath, since a refusal ends the
    // measurement and anybody could otherwise end it with a made-up packet.
    const Case cases[] = {
        {"a server's answer", [](SntpPacket&) {}, 48, std::nullopt, ""},
        {"with a key and digest after it", [](SntpPacket&) {}, 68, std::nullopt, ""},
        {"a leap second announced", [](SntpPacket& p) { p.leap = 1; }, 48, std::nullopt, ""},
        {"version 3", [](SntpPacket& p) { p.version = 3; }, 48, std::nullopt, ""},
        {"cut short", [](SntpPacket&) {}, 47, Kind::Stray, "47 bytes long, too short"},
        {"a client's request", [](SntpPacket& p) { p.mode = kSntpClientMode; }, 48, Kind::Stray, "mode 3"},
        {"a broadcast", [](SntpPacket& p) { p.mode = 5; }, 48, Kind::Stray, "mode 5"},
        {"an answer to another request", [](SntpPacket& p) { p.originate = kSent - 1; }, 48, Kind::Stray,
         "not one to the request sent"},
        {"no originate timestamp", [](SntpPacket& p) { p.originate = 0; }, 48, Kind::Stray,
         "not one to the request sent"},
        {"a forged kiss-o'-death",
         [](SntpPacket& p) {
             // Both fields are changed on purpose: stratum 0 alone would make this a genuine
             // refusal.
             p.stratum = 0;
             p.originate = kSent + 1;
         },
         48, Kind::Stray, "not one to the request sent"},
        {"a kiss-o'-death",
         [](SntpPacket& p) {
             p.stratum = 0;
             p.referenceId = 0x52415445;  // "RATE"
         },
         48, Kind::KissOfDeath, "kiss code \"RATE\""},
        {"a kiss-o'-death with bytes that are no letters",
         [](SntpPacket& p) {
             // These bytes are a terminal's clear-screen sequence. The expected reason gives them
             // as hex digits, so control characters never reach the message.
             p.stratum = 0;
             p.referenceId = 0x1B5B324A;  // ESC [ 2 J
         },
         48, Kind::KissOfDeath, "kiss code 0x1b5b324a"},
        {"an unsynchronised server", [](SntpPacket& p) { p.leap = kSntpUnsynchronised; }, 48, Kind::Unusable,
         "not synchronised"},
        {"no transmit time", [](SntpPacket& p) { p.transmit = 0; }, 48, Kind::Unusable, "no transmit time"},
        {"stratum 15, the last with time", [](SntpPacket& p) { p.stratum = 15; }, 48, std::nullopt, ""},
        {"stratum 16, a server without time", [](SntpPacket& p) { p.stratum = 16; }, 48, Kind::Unusable,
         "not synchronised (stratum 16)"},
        {"stratum 255", [](SntpPacket& p) { p.stratum = 255; }, 48, Kind::Unusable, "(stratum 255)"},
        {"no receive time", [](SntpPacket& p) { p.receive = 0; }, 48, Kind::Unusable, "no receive time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SntpPacket packet = good;
        c.change(packet);
        const SntpBytes encoded = EncodeSntpPacket(packet);
        std::vector<std::uint8_t> datagram(encoded.begin(), encoded.end());
        // One call covers both directions: 47 drops the last byte of the transmit timestamp, 68
        // appends twenty bytes of 0xEE, and 48 leaves the datagram as encoded.
        datagram.resize(c.size, 0xEE);
        const Result<SntpPacket, SntpRejection> answer = CheckSntpAnswer(datagram, kSent);
        if (!c.rejected) {
            ASSERT_TRUE(answer) << answer.error().reason;
            // The whole packet is compared, which also shows that bytes after the header did not
            // leak into a field.
            EXPECT_EQ(*answer, packet);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().kind, *c.rejected);
            EXPECT_NE(answer.error().reason.find(c.reason), std::string::npos) << answer.error().reason;
        }
    }
}

// With t1 and t4 read from the client's clock and t2 and t3 from the server's, the offset is ((t2
// - t1) + (t3 - t4)) / 2 and the delay (t4 - t1) - (t3 - t2). For the server 2.5 s ahead that is
// (2.510 + 2.490) / 2 = 2.5 s and 0.021 - 0.001 = 0.020 s.
TEST(SntpSample, OffsetAndDelayFromTheFourTimestamps) {
    constexpr NtpTimestamp kSecond = NtpTimestamp{1} << 32;
    // The division drops a fraction of a unit, 2^32 / 1000 being 4294967.296. Over the few dozen
    // milliseconds used here that adds up to some nanoseconds, far below the tolerance of 1e-6 s.
    constexpr NtpTimestamp kMillisecond = kSecond / 1000;
    constexpr NtpTimestamp kT = 0xE1B2C3D4'00000000;
    struct Case {
        const char* name;
        NtpTimestamp t1, t2, t3, t4;
        double offset, delay;
    };
    // The uneven trip shows the limit of the method: 30 ms out and 10 ms back between equal clocks
    // give an offset of (30 - 10) / 2 = 10 ms. In the era case the plain difference t2 - t1 is
    // hugely negative; only the difference wrapped to 64 bits and read as signed gives the true 2
    // s.
    const Case cases[] = {
        {"same clocks, 10 ms each way, 1 ms in the server", kT, kT + 10 * kMillisecond,
         kT + 11 * kMillisecond, kT + 21 * kMillisecond, 0.0, 0.020},
        {"server 2.5 s ahead", kT, kT + 2 * kSecond + 510 * kMillisecond,
         kT + 2 * kSecond + 511 * kMillisecond, kT + 21 * kMillisecond, 2.5, 0.020},
        {"server 1 s behind", kT, kT - kSecond + 10 * kMillisecond, kT - kSecond + 10 * kMillisecond,
         kT + 20 * kMillisecond, -1.0, 0.020},
        {"a way out longer than the way back", kT, kT + 30 * kMillisecond, kT + 30 * kMillisecond,
         kT + 40 * kMillisecond, 0.010, 0.040},
        {"the server already in the next era", 0xFFFFFFFF'00000000, 0x00000001'00000000, 0x00000001'00000000,
         0xFFFFFFFF'00000000, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClockSample sample = ComputeClockSample(c.t1, c.t2, c.t3, c.t4);
        EXPECT_NEAR(sample.offset, c.offset, 1e-6);
        EXPECT_NEAR(sample.delay, c.delay, 1e-6);
    }
}

// The times of an answer must fit the round trip they came in: the server cannot have held the
// request longer than the whole trip took, nor the trip taken longer than it was waited for.
TEST(SntpSample, ImpossibleTimesAreRefused) {
    constexpr NtpTimestamp kSecond = NtpTimestamp{1} << 32;
    constexpr NtpTimestamp kMillisecond = kSecond / 1000;
    constexpr NtpTimestamp kT1 = 0xE1B2C3D4'00000000;
    // The longest round trip the client can have seen, handed to CheckClockSample as the upper
    // bound for the delay.
    constexpr std::chrono::milliseconds kWaited{3000};
    struct Case {
        const char* name;
        NtpTimestamp t2, t3, t4;
        const char* refused;  // part of the reason; nullptr: used
    };
    // The delay is (t4 - t1) - (t3 - t2), and both bounds are probed closely. Held 1 ms too long
    // gives 20 - 21 = -1 ms, refused; exactly 3 s is still used, and 1 ms more is not. Sent back
    // 10 s before arrival gives 0.020 + 10 = 10.02 s, which is positive and so is caught by the
    // upper bound only.
    const Case cases[] = {
        {"10 ms each way", kT1 + 10 * kMillisecond, kT1 + 11 * kMillisecond, kT1 + 21 * kMillisecond,
         nullptr},
        {"a round trip of all the time waited", kT1, kT1, kT1 + 3 * kSecond, nullptr},
        {"held 100 s in a trip of 20 ms: offset 50 s, delay -100 s", kT1, kT1 + 100 * kSecond,
         kT1 + 20 * kMillisecond, "is negative"},
        {"held 1 ms longer than the trip", kT1 + 10 * kMillisecond, kT1 + 31 * kMillisecond,
         kT1 + 20 * kMillisecond, "is negative"},
        {"sent back 10 s before it arrived: delay 10 s", kT1 + 10 * kSecond, kT1, kT1 + 20 * kMillisecond,
         "is longer than the 3 s waited"},
        {"a trip longer than the wait", kT1, kT1, kT1 + 3 * kSecond + kMillisecond,
         "is longer than the 3 s waited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SntpPacket answer;
        // The client's own send time is taken from the answer's originate field, so t1 is not
        // passed separately.
        answer.originate = kT1;
        answer.receive = c.t2;
        answer.transmit = c.t3;
        const Result<ClockSample, SntpRejection> sample = CheckClockSample(answer, c.t4, kWaited);
        if (!c.refused) {
            ASSERT_TRUE(sample) << sample.error().reason;
            continue;
        }
        ASSERT_FALSE(sample);
        // Such an answer did match its request, so it counts as Unusable and not as Stray.
        EXPECT_EQ(sample.error().kind, SntpRejection::Kind::Unusable);
        EXPECT_NE(sample.error().reason.find(c.refused), std::string::npos) << sample.error().reason;
    }
}

// A server's correct answer to request, its clock offset seconds ahead of the PC's.
SntpPacket TrueAnswer(const SntpPacket& request, double offset) {
    // The offset goes through a duration of double seconds so that fractions and negative values
    // work; the cast then fits it to the clock's tick.
    const auto now = system_clock::now() + std::chrono::duration_cast<system_clock::duration>(
                                               std::chrono::duration<double>(offset));
    SntpPacket answer;
    answer.mode = kSntpServerMode;
    answer.stratum = 1;
    // Without the request's own timestamp here the client would take the answer for a stray one.
    answer.originate = request.transmit;
    answer.receive = ToNtpTimestamp(now);
    // Equal times mean the server held the request for no time at all, so the measured delay is
    // the whole loopback trip.
    answer.transmit = answer.receive;
    return answer;
}

// A UDP socket on a loopback port; the time servers of the tests below.
class LoopbackUdp {
  public:
    // The port stays 0 in the zeroed address, so the system picks a free one and tests can run
    // side by side. Nothing is thrown when a step fails: Port_ then stays 0, and callers must ask
    // Bound() before they use the socket.
    explicit LoopbackUdp(int family = AF_INET) : Family_(family) {
        Handle_ = ::socket(family, SOCK_DGRAM, 0);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            length = sizeof v6;
        } else {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof v4;
        }
        // The order matters: bind assigns the port, and getsockname then writes it back over the
        // same address, with length serving as the size going in and coming out.
        if (Handle_ < 0 || ::bind(Handle_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(Handle_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        Port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                         : reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    ~LoopbackUdp() { Close(); }
    // A copy would hold the same descriptor and close it a second time.
    LoopbackUdp(const LoopbackUdp&) = delete;
    LoopbackUdp& operator=(const LoopbackUdp&) = delete;

    bool Bound() const { return Port_ != 0; }
    int Handle() const { return Handle_; }
    // An IPv6 address has colons of its own, so it needs brackets to set it apart from the port.
    std::string HostPort() const {
        return (Family_ == AF_INET6 ? "[::1]:" : "127.0.0.1:") + std::to_string(Port_);
    }
    // Can be called more than once: the handle is set to -1, so the destructor does not close a
    // number that the system may have given to something else by then. The port is kept, so
    // Bound() stays true and HostPort() still names the old address.
    void Close() {
        if (Handle_ >= 0) ::close(Handle_);
        Handle_ = -1;
    }

  private:
    int Family_;
    int Handle_ = -1;
    int Port_ = 0;
};

// Answers each request with the packets script gives for it (the requests counted from 0), on a
// thread of its own until destroyed.
class ScriptedTimeServer {
  public:
    using Script = std::function<std::vector<SntpPacket>(int index, const SntpPacket& request)>;

    // The thread starts in the constructor's body, when every member it uses has been built. If
    // the socket could not be bound no thread is started, and the destructor has nothing to stop.
    explicit ScriptedTimeServer(Script script, int family = AF_INET)
        : Socket_(family), Script_(std::move(script)) {
        if (Socket_.Bound()) Thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedTimeServer() {
        if (!Thread_.joinable()) return;
        // A datagram of its own wakes the waiting receive, which then sees the stop.
        Stopping_ = true;
        // The flag is already set when the datagram goes out. The other way round, the woken
        // receive could find it still false, pass over the empty datagram as no request and wait
        // again, and the join below would never return.
        sockaddr_storage self{};
        socklen_t length = sizeof self;
        ::getsockname(Socket_.Handle(), reinterpret_cast<sockaddr*>(&self), &length);
        // The family comes from the server's own address, so the same code wakes an IPv4 and an
        // IPv6 socket.
        const int waker = ::socket(self.ss_family, SOCK_DGRAM, 0);
        ::sendto(waker, "", 0, 0, reinterpret_cast<sockaddr*>(&self), length);
        ::close(waker);
        // The thread reads Socket_ and Script_, so it must have ended before the members are
        // destroyed.
        Thread_.join();
    }
    // The thread holds this, so an object must stay where it was built; a copy would leave the
    // thread working on the first one.
    ScriptedTimeServer(const ScriptedTimeServer&) = delete;
    ScriptedTimeServer& operator=(const ScriptedTimeServer&) = delete;

    bool Bound() const { return Socket_.Bound(); }
    std::string HostPort() const { return Socket_.HostPort(); }
    // May be called while the thread is still serving, which is why the counter is atomic.
    int Requests() const { return Requests_; }

  private:
    void Serve() {
        std::uint8_t buffer[512];
        for (;;) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const ssize_t size = ::recvfrom(Socket_.Handle(), buffer, sizeof buffer, 0,
                                            reinterpret_cast<sockaddr*>(&peer), &length);
            if (Stopping_) return;
            // A failed receive gives -1, which is turned into an empty span; that decodes to
            // nothing, so the loop simply waits for the next datagram.
            const std::optional<SntpPacket> request =
                DecodeSntpPacket(std::span(buffer, size < 0 ? 0 : static_cast<std::size_t>(size)));
            // Datagrams too short for a header are neither answered nor counted.
            if (!request) continue;
            // The script gets the count from before the increment, and the count goes up before
            // the first answer is sent. A client that has its answer therefore finds its request
            // counted already.
            for (const SntpPacket& answer : Script_(Requests_++, *request)) {
                const SntpBytes bytes = EncodeSntpPacket(answer);
                ::sendto(Socket_.Handle(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer),
                         length);
            }
        }
    }

    LoopbackUdp Socket_;
    Script Script_;
    std::atomic<bool> Stopping_{false};
    std::atomic<int> Requests_{0};
    std::thread Thread_;
};

// Enough for any loopback answer, so that only a server that never answers uses it up.
constexpr std::chrono::milliseconds kLimit{2000};

TEST(MeasureClock, ServerAheadOfThePc) {
    const ScriptedTimeServer server(
        [](int, const SntpPacket& request) { return std::vector{TrueAnswer(request, 2.5)}; });
    ASSERT_TRUE(server.Bound());
    const Result<ClockMeasurement> measured = MeasureClock(server.HostPort(), kLimit);
    ASSERT_TRUE(measured) << measured.error().reason;
    EXPECT_EQ(measured->server, server.HostPort());
    // On loopback the error is at most half the round trip, so 10 ms leaves room for a slow
    // machine and still pins the offset.
    EXPECT_NEAR(measured->offset, 2.5, 0.010);
    // One measurement asks four times, even when the first answer is good.
    EXPECT_EQ(server.Requests(), 4);
}

TEST(MeasureClock, OverIpv6) {
    // The negative offset also checks that a server behind the PC keeps its sign through the whole
    // measurement.
    const ScriptedTimeServer server(
        [](int, const SntpPacket& request) { return std::vector{TrueAnswer(request, -1.25)}; }, AF_INET6);
    if (!server.Bound()) GTEST_SKIP() << "no IPv6 loopback here";
    const Result<ClockMeasurement> measured = MeasureClock(server.HostPort(), kLimit);
    ASSERT_TRUE(measured) << measured.error().reason;
    EXPECT_EQ(measured->server, server.HostPort());
    EXPECT_NEAR(measured->offset, -1.25, 0.010);
}

// The third answer says the request took no time in the server; the others that it left 0.2 s
// before it arrived, which adds 0.2 s to their delay and takes 0.1 s off their offset.
TEST(MeasureClock, TheSampleWithTheLeastDelayIsKept) {
    const ScriptedTimeServer server([](int index, const SntpPacket& request) {
        SntpPacket answer = TrueAnswer(request, 2.5);
        // 2^32 / 5 units are 0.2 s. Such a sample has an offset of about 2.5 - 0.1 = 2.4 s and a
        // delay just above 0.2 s, which is still short enough to be accepted.
        if (index != 2) answer.transmit -= (NtpTimestamp{1} << 32) / 5;
        return std::vector{answer};
    });
    ASSERT_TRUE(server.Bound());
    const Result<ClockMeasurement> measured = MeasureClock(server.HostPort(), kLimit);
    ASSERT_TRUE(measured) << measured.error().reason;
    // Taking the first or last sample would give 2.4, and the mean of the four 2.425; both lie
    // outside the 10 ms allowed, so only the third sample passes.
    EXPECT_NEAR(measured->offset, 2.5, 0.010);
    // The bound lies between a loopback trip and the 0.2 s added to the other samples.
    EXPECT_LT(measured->delay, 0.1);
}

// A forged answer that arrives first, before the true one, claims the server is 100 s ahead.
TEST(MeasureClock, AnAnswerWithAnotherOriginateTimestampIsNotUsed) {
    // Both packets go out for the same request, so the client must drop the first and keep
    // listening instead of giving the request up. Had it used the forged one, the offset would be
    // 100.
    const ScriptedTimeServer server([](int, const SntpPacket& request) {
        SntpPacket forged = TrueAnswer(request, 100);
        // A difference of one unit in the lowest bit is enough to make it an answer to something
        // else.
        forged.originate = request.transmit + 1;
        return std::vector{forged, TrueAnswer(request, 2.5)};
    });
    ASSERT_TRUE(server.Bound());
    const Result<ClockMeasurement> measured = MeasureClock(server.HostPort(), kLimit);
    ASSERT_TRUE(measured) << measured.error().reason;
    EXPECT_NEAR(measured->offset, 2.5, 0.010);
}

// A server whose every answer is the true one with change applied.
ScriptedTimeServer AnsweringChanged(const std::function<void(SntpPacket& answer)>& change) {
    // The change is captured by value because the script runs on the server's thread after this
    // function has returned. The server itself can neither be copied nor moved; returning it works
    // because it is built directly in the caller's variable.
    return ScriptedTimeServer([change](int, const SntpPacket& request) {
        SntpPacket answer = TrueAnswer(request, 0);
        change(answer);
        return std::vector{answer};
    });
}

TEST(MeasureClock, NoUsableAnswerSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(SntpPacket& answer)> change;
        std::chrono::milliseconds limit;  // forged answers only: every request waits for its answer
        int requests;                     // a refusal is the last one asked
        const char* reason;
    };
    // The three kinds of rejection lead to different behaviour. After a stray answer the client
    // goes on waiting, so the limit is kept short; an unusable one still lets all four requests be
    // made; a kiss-o'-death stops after the first. In each case the message ends with the reason
    // for the rejection, not with mere silence.
    const Case cases[] = {
        {"only forged answers", [](SntpPacket& a) { a.originate ^= 1; }, std::chrono::milliseconds(400), 4,
         "the answer is not one to the request sent."},
        {"an unsynchronised server", [](SntpPacket& a) { a.leap = kSntpUnsynchronised; }, kLimit, 4,
         "the server's clock is not synchronised."},
        {"a kiss-o'-death",
         [](SntpPacket& a) {
             a.stratum = 0;
             a.referenceId = 0x44454E59;  // "DENY"
         },
         kLimit, 1, "the server refused with kiss code \"DENY\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedTimeServer server = AnsweringChanged(c.change);
        ASSERT_TRUE(server.Bound());
        const Result<ClockMeasurement> measured = MeasureClock(server.HostPort(), c.limit);
        ASSERT_FALSE(measured);
        // The message gives the limit in seconds, so 400 ms must appear as 0.4 s.
        const std::string limit = c.limit == kLimit ? "2 s" : "0.4 s";
        EXPECT_EQ(measured.error().reason, "No usable answer from the time server " + server.HostPort() +
                                               " within " + limit + ": " + c.reason);
        EXPECT_EQ(server.Requests(), c.requests);
    }
}

// Answers that once passed for measurements, each with an offset far off the truth (the server's
// clock is the PC's): none is a measurement, and each request is refused for the same reason.
TEST(MeasureClock, AnswersWithImpossibleTimesAreNoMeasurement) {
    constexpr NtpTimestamp kSecond = NtpTimestamp{1} << 32;
    struct Case {
        const char* name;
        std::function<void(SntpPacket& answer)> change;
        const char* reason;  // part of the reason
    };
    // A receive time of 0 shows why a plain bound on the offset is no help. With all other times
    // near 4006323808 s, 0 - t1 wraps to 2^32 - 4006323808 = 288643488 s; half of it becomes the
    // offset and all of it the delay. The exact figures move with the clock at the time of the
    // run.
    const Case cases[] = {
        {"stratum 16, its clock an hour ahead",
         [](SntpPacket& a) {
             // Both times are moved by the same hour, so the delay stays plausible and the stratum
             // is the only sign that the answer cannot be used.
             a.stratum = 16;
             a.receive += 3600 * kSecond;
             a.transmit += 3600 * kSecond;
         },
         "the server's clock is not synchronised (stratum 16)."},
        {"no receive time: offset 144,321,744 s, delay 288,643,488 s", [](SntpPacket& a) { a.receive = 0; },
         "the answer has no receive time."},
        {"held 100 s in the server: offset 50 s, delay -100 s",
         [](SntpPacket& a) { a.transmit = a.receive + 100 * kSecond; }, "is negative."},
        {"sent back 10 s before it arrived: delay 10 s",
         [](SntpPacket& a) { a.transmit = a.receive - 10 * kSecond; }, "is longer than the 2 s waited."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedTimeServer server = AnsweringChanged(c.change);
        ASSERT_TRUE(server.Bound());
        const Result<ClockMeasurement> measured = MeasureClock(server.HostPort(), kLimit);
        ASSERT_FALSE(measured) << "offset " << measured->offset << " s, delay " << measured->delay << " s";
        const std::string& reason = measured.error().reason;
        // The reason is compared in two parts, its start and its end, because the delay it may
        // quote differs from run to run.
        EXPECT_EQ(reason.find("No usable answer from the time server " + server.HostPort() + " within 2 s: "),
                  0u)
            << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // An answer with impossible times does not end the measurement the way a refusal does: the
        // remaining requests are still made.
        EXPECT_EQ(server.Requests(), 4);
    }
}

TEST(MeasureClock, SilentServerIsNoAnswerWithinTheLimit) {
    // Because the port is bound, the system queues the requests and reports no error to the
    // sender, so only the time limit can end the wait.
    const LoopbackUdp silent;  // bound, never read
    ASSERT_TRUE(silent.Bound());
    const Result<ClockMeasurement> measured = MeasureClock(silent.HostPort(), std::chrono::milliseconds(400));
    ASSERT_FALSE(measured);
    // With no datagram received at all the text says "No answer", as against "No usable answer"
    // when something came and was rejected.
    EXPECT_EQ(measured.error().reason,
              "No answer from the time server " + silent.HostPort() + " within 0.4 s.");
}

TEST(MeasureClock, PortWithoutServiceIsRefused) {
    // Binding first and closing afterwards yields a port that was free a moment ago, so most
    // likely nobody listens there when the request arrives.
    LoopbackUdp closed;
    ASSERT_TRUE(closed.Bound());
    const std::string hostPort = closed.HostPort();
    closed.Close();
    const Result<ClockMeasurement> measured = MeasureClock(hostPort, kLimit);
    ASSERT_FALSE(measured);
    // The system reports a closed port back to the sender, and that must surface as a refusal and
    // not as the time limit running out.
    EXPECT_NE(measured.error().reason.find("refused"), std::string::npos) << measured.error().reason;
}

TEST(MeasureClock, ServerOfAnotherShapeIsRefusedBeforeAnyRequest) {
    // The shapes cover a missing port, port 0, and an IPv6 address without brackets, where
    // "::1:123" could be read as an address alone or as ::1 with port 123.
    for (const char* server : {"127.0.0.1", "127.0.0.1:0", "::1:123", ""}) {
        SCOPED_TRACE(server);
        const Result<ClockMeasurement> measured = MeasureClock(server, kLimit);
        ASSERT_FALSE(measured);
        EXPECT_NE(measured.error().reason.find("is not the host and port of a time server"),
                  std::string::npos)
            << measured.error().reason;
    }
}

}  // namespace
}  // namespace kiboro::net
