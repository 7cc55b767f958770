#pragma once
// Addresses that parsers of their own read differently from a browser: user information,
// backslashes, ports, IPv6, percent-encoded and numeric hosts, upper case. Each row says what a
// browser makes of it. The address parser (core/Url) is checked against the rows, and every layer
// that reads addresses (the HTTP client's, the origin checks, the endpoint hosts) against the
// parser, so that all of them name the same host for every row.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kiboro::testing_support {

struct TrickyAddress {
    const char* name;
    const char* address;
    const char* hostAndPort;  // the host, ":port" when not the scheme's default; nullptr: refused
    const char* target;       // the path and query
};

inline void PrintTo(const TrickyAddress& a, std::ostream* os) { *os << a.name; }

inline std::string TrickyAddressName(const ::testing::TestParamInfo<TrickyAddress>& info) {
    return info.param.name;
}

inline const std::vector<TrickyAddress> kTrickyAddresses = {
    TrickyAddress{"UserInfoBeforeTheHost", "https://login.example@evil.example/", "evil.example", "/"},
    TrickyAddress{"UserInfoWithAtSigns", "https://user:p@ss@evil.example/x", "evil.example", "/x"},
    TrickyAddress{"BackslashEndsTheHost", "https://evil.example\\@login.example/", "evil.example",
                  "/@login.example/"},
    TrickyAddress{"BackslashesAfterTheScheme", "https:\\\\evil.example\\a\\b", "evil.example", "/a/b"},
    TrickyAddress{"OneSlashAfterTheScheme", "http:/evil.example/a", "evil.example", "/a"},
    TrickyAddress{"NoSlashAfterTheScheme", "http:evil.example", "evil.example", "/"},
    TrickyAddress{"ThreeSlashes", "http:///evil.example/a", "evil.example", "/a"},
    TrickyAddress{"FragmentBeforeTheAt", "https://evil.example#@login.example/", "evil.example", "/"},
    TrickyAddress{"QueryBeforeTheAt", "https://evil.example?@login.example/", "evil.example",
                  "/?@login.example/"},
    TrickyAddress{"UpperCase", "HTTPS://LOGIN.Example/Path?Q", "login.example", "/Path?Q"},
    TrickyAddress{"DefaultPortWritten", "https://login.example:443/", "login.example", "/"},
    TrickyAddress{"DefaultPortWithZeros", "http://login.example:00080/", "login.example", "/"},
    TrickyAddress{"OtherPort", "https://login.example:8124/", "login.example:8124", "/"},
    TrickyAddress{"HttpPortOnHttps", "https://login.example:80/", "login.example:80", "/"},
    TrickyAddress{"EmptyPort", "http://login.example:/a", "login.example", "/a"},
    TrickyAddress{"PortTooLarge", "http://login.example:65536/", nullptr, nullptr},
    TrickyAddress{"PortNotANumber", "http://login.example:80x/", nullptr, nullptr},
    TrickyAddress{"Ipv6", "http://[::1]:8123/", "[::1]:8123", "/"},
    TrickyAddress{"Ipv6Long", "http://[0:0:0:0:0:0:0:1]/", "[::1]", "/"},
    TrickyAddress{"Ipv6WithIpv4InCapitals", "http://[::FFFF:127.0.0.1]/", "[::ffff:7f00:1]", "/"},
    TrickyAddress{"Ipv6Unclosed", "http://[::1/", nullptr, nullptr},
    TrickyAddress{"Ipv6WithZone", "http://[fe80::1%25eth0]/", nullptr, nullptr},
    TrickyAddress{"PercentEncodedHost", "https://%6C%6Fgin.example/", "login.example", "/"},
    TrickyAddress{"PercentEncodedDotInHost", "https://login%2Eexample/", "login.example", "/"},
    TrickyAddress{"PercentEncodedSlashInHost", "https://evil.example%2F.login.example/", nullptr, nullptr},
    TrickyAddress{"HexadecimalIpv4", "http://0x7f.1/", "127.0.0.1", "/"},
    TrickyAddress{"DecimalIpv4", "http://2130706433:8123/", "127.0.0.1:8123", "/"},
    TrickyAddress{"Ipv4OutOfRange", "http://256.0.0.1/", nullptr, nullptr},
    TrickyAddress{"BlanksAroundTabsAndLineBreaksInside", " \thttps://log\nin.exam\tple/a\r\n ",
                  "login.example", "/a"},
    TrickyAddress{"TrailingDot", "https://login.example./", "login.example.", "/"},
    TrickyAddress{"DotSegments", "http://a.example/x/../y/./z", "a.example", "/y/z"},
    TrickyAddress{"EncodedDotSegments", "http://a.example/x/%2E%2e/y", "a.example", "/y"},
    TrickyAddress{"BlanksAndQuotesEncoded", "http://a.example/a b\"c?d e'f", "a.example",
                  "/a%20b%22c?d%20e%27f"},
    TrickyAddress{"HighBytesEncoded", "http://a.example/\x83\x65?\x83\x65", "a.example", "/%83e?%83e"},
    TrickyAddress{"FragmentDropped", "http://a.example/x#f", "a.example", "/x"},
    TrickyAddress{"NoHost", "http://", nullptr, nullptr},
    TrickyAddress{"EmptyHostWithPort", "http://:80/", nullptr, nullptr},
    TrickyAddress{"EmptyHostAfterUserInfo", "http://user@/", nullptr, nullptr},
    TrickyAddress{"BlankInHost", "http://a b.example/", nullptr, nullptr},
    // A browser maps full-width letters to ASCII ("login.example"); kiboro refuses the host.
    TrickyAddress{"InternationalName",
                  "http://\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x87\xEF\xBD\x89\xEF\xBD\x8E.example/", nullptr,
                  nullptr},
    TrickyAddress{"OtherScheme", "ftp://login.example/", nullptr, nullptr},
    TrickyAddress{"ScriptScheme", "javascript:alert(1)", nullptr, nullptr},
    TrickyAddress{"Relative", "/login", nullptr, nullptr}, TrickyAddress{"Empty", "", nullptr, nullptr}};

}  // namespace kiboro::testing_support
