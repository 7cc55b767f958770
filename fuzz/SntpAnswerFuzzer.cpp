// A datagram from the network as the answer to an SNTP request: the header is read field by field,
// written back to the same bytes, and checked against the request it came for.

#include <algorithm>

#include "FuzzCheck.h"
#include "net/Sntp.h"

namespace net = kiboro::net;
using kiboro::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    const std::optional<net::SntpPacket> packet = net::DecodeSntpPacket(datagram);
    Require(packet.has_value() == (size >= net::kSntpPacketSize),
            "every whole header is read, nothing shorter");
    if (!packet) {
        Require(!net::CheckSntpAnswer(datagram, 0), "a datagram without a whole header is no answer");
        return 0;
    }
    const net::SntpBytes written = net::EncodeSntpPacket(*packet);
    Require(std::equal(written.begin(), written.end(), data), "a header is written back as it was read");

    // Once as the answer to the request it names, once as the answer to another.
    const kiboro::core::Result<net::SntpPacket, net::SntpRejection> answer =
        net::CheckSntpAnswer(datagram, packet->originate);
    if (answer) {
        Require(*answer == *packet, "an answer is used as it came");
        Require(answer->mode == net::kSntpServerMode && answer->stratum != net::kSntpKissOfDeath &&
                    answer->leap != net::kSntpUnsynchronised && answer->transmit != 0,
                "only a synchronised server's answer with a transmit time is used");
    } else {
        Require(!answer.error().reason.empty(), "a rejection says why");
    }
    const auto other = net::CheckSntpAnswer(datagram, packet->originate + 1);
    Require(!other && other.error().kind == net::SntpRejection::Kind::Stray,
            "an answer to another request is stray");
    return 0;
}
