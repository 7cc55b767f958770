/*
 * Tests HttpGet and HttpGetText over real loopback connections, with two kinds of server. A
 * cpp-httplib server gives well-formed answers and redirects, while a ScriptedPeer plays a list of
 * steps, so that a test sets the exact bytes, pauses and closes the client meets. Tables of cases
 * pair an address or a script with the expected success and body, and a failure is compared as an
 * empty body. Single tests cover the request bytes, the body bound, the deadline and the stop
 * token, partly through what the peer's Finish reports.
 */
#include "net/HttpGet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "NetTestSupport.h"

namespace kiboro::net {

using core::Result;

namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::ScriptedPeer;

// Short waits keep the silent-server cases fast; a well-behaved loopback server answers far sooner.
constexpr HttpGetOptions kShortWait{std::chrono::milliseconds(300), 10};

// --- A well-behaved server -------------------------------------------------------------------------

class WellBehavedServerTest : public ::testing::Test {
  protected:
    // Registers the routes first and starts the server last, so that a request can't arrive before
    // its handler exists.
    void SetUp() override {
        auto& s = Server_.server();
        s.Get("/seven", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("0.9.0.2", "text/plain");
        });
        s.Get("/zero-byte", [](const httplib::Request&, httplib::Response& res) {
            // The length 5 is given because a string built from the bare literal would end at the
            // zero byte and hold only ab.
            res.set_content(std::string("ab\0cd", 5), "application/octet-stream");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        s.Get("/failing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        s.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            // In chunked coding a chunk of size zero ends the body, so the expected abcdefg also
            // shows that the empty write in the middle doesn't cut the answer short.
            res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
                sink.write("abc", 3);
                sink.write("", 0);
                sink.write("defg", 4);
                sink.done();
                return true;
            });
        });
        // The final address answers with the target it was asked for, so a test sees where it arrived.
        s.Get(R"(/dir/final.*)", [](const httplib::Request& req, httplib::Response& res) {
            // The server has already split the target into path and parameters, so they are joined
            // again: /dir/final with from=found gives /dir/final?from=found.
            std::string target = req.path;
            for (const auto& [key, value] : req.params) target += "?" + key + "=" + value;
            res.set_content(target, "text/plain");
        });
        s.Get("/moved-permanently", [this](const httplib::Request&, httplib::Response& res) {
            // Url is called when the request is handled, by which time the server has started.
            // This is the redirect with a full address; the next two give a path from the root and
            // a bare last segment.
            res.set_redirect(Server_.Url("/dir/final"), 301);
        });
        s.Get("/found", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/dir/final?from=found", 302);
        });
        s.Get("/dir/see-other", [](const httplib::Request&, httplib::Response& res) {
            // A relative target replaces the last segment of the current path: from /dir/see-other
            // it leads to /dir/final?from=segment. Resolved against the root it would be /final,
            // for which there is no route.
            res.set_redirect("final?from=segment", 303);
        });
        s.Get("/chain", [](const httplib::Request&, httplib::Response& res) {
            // Leads on to a second redirect whose target is relative, so the client must resolve
            // that one against /dir/see-other and not against the address it began with.
            res.set_redirect("/dir/see-other", 302);
        });
        // The target exists and would answer, so a failure here can only come from the client not
        // following status 307.
        s.Get("/temporary",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dir/final", 307); });
        s.Get("/to-https", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("https://127.0.0.1/dir/final", 302);
        });
        // A redirect status without a Location header gives the client nowhere to go, and the case
        // expects a failure rather than an empty body.
        s.Get("/no-location", [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
        s.Get("/at-the-bound", [](const httplib::Request&, httplib::Response& res) {
            // Built from the default options, so these two bodies stay exactly at the bound and
            // one byte past it if the default changes; the sizes written out in the test would
            // then have to follow.
            res.set_content(std::string(HttpGetOptions{}.maxBody, 'a'), "text/plain");
        });
        s.Get("/past-the-bound", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(HttpGetOptions{}.maxBody + 1, 'a'), "text/plain");
        });
        // Only the final body counts: a long redirect or error body is dropped, not refused.
        s.Get("/long-redirect", [](const httplib::Request&, httplib::Response& res) {
            // Setting the redirect adds the status and the Location header but leaves the body in
            // place, so the answer carries both a target and twice the permitted number of bytes.
            res.set_content(std::string(HttpGetOptions{}.maxBody * 2, 'r'), "text/html");
            res.set_redirect("/seven", 302);
        });
        s.Get("/long-missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(std::string(HttpGetOptions{}.maxBody * 2, 'm'), "text/html");
        });
        // /hop/N redirects N times before it arrives.
        s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // The first group of the pattern holds N. For example /hop/2 redirects to /hop/1, then
            // to /hop/0, which answers: two redirects and three requests.
            const int left = std::stoi(req.matches[1]);
            if (left == 0) {
                res.set_content("arrived", "text/plain");
            } else {
                res.set_redirect("/hop/" + std::to_string(left - 1), 302);
            }
        });
        s.Get("/loop", [this](const httplib::Request&, httplib::Response& res) {
            ++LoopRequests_;
            res.set_redirect("/loop", 302);
        });
        Server_.Start();
    }

    LoopbackServer Server_;
    // Atomic because the handler counts on a server thread while the test reads the value on its
    // own.
    std::atomic<int> LoopRequests_{0};
};

// One row of the table: a path on the server and what fetching it must give.
struct ServedCase {
    const char* name;
    const char* target;
    bool ok;
    const char* body;  // the expected text; empty on failure
};

// GoogleTest finds this overload by the argument's type and prints the case name in messages,
// instead of the raw bytes of the struct.
void PrintTo(const ServedCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ServedCaseTest : public WellBehavedServerTest, public ::testing::WithParamInterface<ServedCase> {};

TEST_P(ServedCaseTest, GivesTheFinalBodyOrNothing) {
    const ServedCase& c = GetParam();
    const Result<std::string> result = HttpGet(Server_.Url(c.target), kShortWait);
    // The reason may be read only when there is no value, so the message chooses between the two.
    EXPECT_EQ(result.has_value(), c.ok) << (result ? std::string("no error") : result.error().reason);
    EXPECT_EQ(result ? *result : std::string(), c.body);
    // Fetches the same address a second time through the text variant, which has no error to
    // return: a failure must come out as empty text.
    EXPECT_EQ(HttpGetText(Server_.Url(c.target), kShortWait), c.body);
}

// The rows for /hop/10 and /hop/11 sit on either side of the limit of ten redirects in kShortWait.
// The last argument makes the case name part of the test name, so names must be unique and consist
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Responses, ServedCaseTest,
    ::testing::Values(ServedCase{"SevenBytes", "/seven", true, "0.9.0.2"},
                      ServedCase{"NotFoundWithBody", "/missing", false, ""},
                      ServedCase{"ServerErrorWithBody", "/failing", false, ""},
                      ServedCase{"ChunksJoined", "/chunked", true, "abcdefg"},
                      ServedCase{"MovedPermanentlyToFullAddress", "/moved-permanently", true, "/dir/final"},
                      ServedCase{"FoundToPathFromRoot", "/found", true, "/dir/final?from=found"},
                      ServedCase{"SeeOtherToSegment", "/dir/see-other", true, "/dir/final?from=segment"},
                      ServedCase{"ChainOfTwo", "/chain", true, "/dir/final?from=segment"},
                      ServedCase{"TenRedirectsFollowed", "/hop/10", true, "arrived"},
                      ServedCase{"EleventhRedirectFails", "/hop/11", false, ""},
                      ServedCase{"TemporaryRedirectNotFollowed", "/temporary", false, ""},
                      ServedCase{"RedirectToHttpsFails", "/to-https", false, ""},
                      ServedCase{"RedirectWithoutLocationFails", "/no-location", false, ""},
                      ServedCase{"RedirectWithALongBodyFollowed", "/long-redirect", true, "0.9.0.2"},
                      ServedCase{"NotFoundWithALongBody", "/long-missing", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Fetched with the usual options: a version file is a few bytes, 64 KiB are taken and no more.
TEST_F(WellBehavedServerTest, BodyIsTakenUpTo64KiB) {
    // No options are passed, so this checks the default bound. The size is written as a number to
    // pin its value: 64 * 1024 = 65536.
    const Result<std::string> at = HttpGet(Server_.Url("/at-the-bound"));
    ASSERT_TRUE(at) << at.error().reason;
    EXPECT_EQ(at->size(), 65536u);

    const Result<std::string> past = HttpGet(Server_.Url("/past-the-bound"));
    ASSERT_FALSE(past);
    // The reason must name the bound, so that a body that is too long can be told from other
    // failures.
    EXPECT_NE(past.error().reason.find("longer than 65536 bytes"), std::string::npos) << past.error().reason;
}

TEST_F(WellBehavedServerTest, BodyWithZeroByteKeepsEveryByte) {
    const std::string text = HttpGetText(Server_.Url("/zero-byte"), kShortWait);
    // Comparing with a string of explicit length 5 catches a result cut at the zero byte, which
    // would be ab.
    EXPECT_EQ(text, std::string("ab\0cd", 5));
}

TEST_F(WellBehavedServerTest, RedirectLoopEndsAfterTenRedirects) {
    const Result<std::string> result = HttpGet(Server_.Url("/loop"), kShortWait);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().reason.find("redirected more than 10 times"), std::string::npos)
        << result.error().reason;
    // The first request plus ten followed redirects make 11 requests; the redirect in the eleventh
    // answer is the one over the limit and is not requested.
    EXPECT_EQ(LoopRequests_.load(), 11);
}

// --- The request on the wire, and addresses refused before any connection --------------------------

TEST(HttpGetWireTest, SendsExactlyRequestLineHostAndUserAgentStraightToTheServer) {
    // The peer leaves the connection open after the answer, so the client has to end the body by
    // its Content-Length of 2.
    ScriptedPeer peer({testing::ReadRequest(),
                       testing::Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
                       testing::WaitForClose()});
    // A proxy named by the environment must not be consulted: it would refuse the connection.
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort());
    // Both are named objects because they must live until the fetch is over; a temporary would be
    // gone at the end of its own statement.
    const testing::ScopedEnv httpProxy("http_proxy", deadProxy.c_str());
    const testing::ScopedEnv allProxy("ALL_PROXY", deadProxy.c_str());

    const Result<std::string> result =
        HttpGet(peer.Url("/kiboro/version.txt?a=b%20c&d#fragment"), kShortWait);

    ASSERT_TRUE(result) << result.error().reason;
    EXPECT_EQ(*result, "ok");
    // The whole request is compared, so an added header, a different order or a changed User-Agent
    // fails the test. The query goes out as given, with %20 not encoded again, and the part from #
    // on is left out.
    EXPECT_EQ(peer.Finish().request,
              "GET /kiboro/version.txt?a=b%20c&d HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(peer.port()) +
                  "\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; "
                  ".NET CLR 2.0.50727)\r\n"
                  "\r\n");
}

TEST(HttpGetWireTest, RefusedAddressesNeverConnect) {
    // One peer serves the whole list. Addresses that carry its port would show up as a connection
    // if the client tried them.
    ScriptedPeer peer({testing::WaitForClose()});
    const std::string port = std::to_string(peer.port());
    // The elements must all be std::string for the list type to be deduced, hence the explicit
    // strings. The rows are an empty address, two other schemes, an empty host, a missing scheme,
    // port 0 and a line break inside the host.
    for (const std::string& address :
         {std::string(), "https://127.0.0.1:" + port + "/a", "ftp://127.0.0.1:" + port + "/a",
          "http://:" + port + "/a", "127.0.0.1:" + port + "/a", std::string("http://127.0.0.1:0/a"),
          "http://127.0.0.1\r\nX-Extra: 1:" + port + "/a"}) {
        const Result<std::string> result = HttpGet(address, kShortWait);
        EXPECT_FALSE(result) << address;
    }
    EXPECT_FALSE(peer.Finish().connected);
}

// As a browser requests it: the blank percent-encoded, the line break dropped, so that neither
// ends the request line.
TEST(HttpGetWireTest, BlanksAndLineBreaksInTheAddressNeverSplitTheRequest) {
    ScriptedPeer peer({testing::ReadRequest(),
                       testing::Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
                       testing::WaitForClose()});
    const Result<std::string> result = HttpGet(peer.Url("/a b\r\nX-Extra: 1"), kShortWait);
    ASSERT_TRUE(result) << result.error().reason;
    const std::string request = peer.Finish().request;
    // The line break is dropped and each of the two blanks becomes %20, so /a b, the break and
    // X-Extra: 1 end up as one target on the first line.
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /a%20bX-Extra:%201 HTTP/1.1");
    // Looks through the whole request, since text after a surviving line break would be read by a
    // server as a header of its own.
    EXPECT_EQ(request.find("\r\nX-Extra"), std::string::npos);
}

TEST(HttpGetWireTest, UnreachableServerFails) {
    const Result<std::string> result =
        HttpGet("http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/v", kShortWait);
    EXPECT_FALSE(result);
}

// --- What no well-behaved server does -----------------------------------------------------------------

struct PeerCase {
    const char* name;
    std::vector<testing::PeerStep> script;
    // Needed beside the body because an empty body can also be a success, as in
    // NoLengthNothingThenClose.
    bool ok;
    std::string body;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

// Each case gets its own peer and a single fetch with the 300 ms wait, so a script that goes
// silent costs about that long.
class ScriptedPeerTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(ScriptedPeerTest, EndsAsHttpSays) {
    const PeerCase& c = GetParam();
    ScriptedPeer peer(c.script);
    const Result<std::string> result = HttpGet(peer.Url("/v"), kShortWait);
    EXPECT_EQ(result.has_value(), c.ok) << (result ? std::string("no error") : result.error().reason);
    // Also catches partial data: where a body breaks off, the bytes that did arrive must not be
    // given as the result.
    EXPECT_EQ(result ? *result : std::string(), c.body);
}

using testing::Close;
using testing::Pause;
using testing::ReadRequest;
using testing::Reset;
using testing::Send;
using testing::Stream;
using testing::Trickle;
using testing::WaitForClose;

// How a body may end depends on how it was announced. Without a length, a close or a silence of
// one wait ends it with success, but a reset fails. With a Content-Length or chunks it must be
// complete: abc out of 10 bytes fails on silence and on close, and so do chunks without the final
// zero chunk. Bytes past the length are left out, so abcEXTRA with length 3 gives abc. An interim
// 100 answer is skipped and the next status decides.
INSTANTIATE_TEST_SUITE_P(
    Peers, ScriptedPeerTest,
    ::testing::Values(
        PeerCase{"NoLengthThenClose",
                 {ReadRequest(), Send("HTTP/1.1 200 OK\r\n\r\nuntil close"), Close()},
                 true,
                 "until close"},
        PeerCase{"NoLengthThenSilence",
                 {ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nthen silence"),
                  WaitForClose()},
                 true,
                 "then silence"},
        PeerCase{"Http10NoLengthThenClose",
                 {ReadRequest(), Send("HTTP/1.0 200 OK\r\n\r\n1.0 body"), Close()},
                 true,
                 "1.0 body"},
        PeerCase{
            "NoLengthNothingThenClose", {ReadRequest(), Send("HTTP/1.1 200 OK\r\n\r\n"), Close()}, true, ""},
        PeerCase{"LengthNotReachedThenSilence",
                 {ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), WaitForClose()},
                 false,
                 ""},
        PeerCase{"LengthNotReachedThenClose",
                 {ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Close()},
                 false,
                 ""},
        PeerCase{
            "LengthBodyExact",
            {ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcEXTRA"), WaitForClose()},
            true,
            "abc"},
        PeerCase{"ChunkedUnfinishedThenSilence",
                 {ReadRequest(), Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"),
                  WaitForClose()},
                 false,
                 ""},
        PeerCase{"ChunkExtensionsAndTrailersLeftOut",
                 {ReadRequest(),
                  Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;name=value\r\nabc\r\n"
                       "2\r\nde\r\n0\r\nTrailer-Field: x\r\n\r\n"),
                  WaitForClose()},
                 true,
                 "abcde"},
        PeerCase{"AcceptsReadsNeverAnswers", {ReadRequest(), WaitForClose()}, false, ""},
        PeerCase{"AcceptsNeverReads", {WaitForClose()}, false, ""},
        PeerCase{"HeadersNeverEnd",
                 {ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-"), WaitForClose()},
                 false,
                 ""},
        PeerCase{"ContinueSkipped",
                 {ReadRequest(),
                  Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfinal"),
                  WaitForClose()},
                 true,
                 "final"},
        PeerCase{
            "ContinueThenNotFound",
            {ReadRequest(), Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n"), Close()},
            false,
            ""},
        PeerCase{"ClosedBeforeAnswering", {ReadRequest(), Close()}, false, ""},
        PeerCase{"BrokenBeforeAnswering", {ReadRequest(), Reset()}, false, ""},
        PeerCase{"BrokenInBodyWithoutLength",
                 {ReadRequest(), Send("HTTP/1.1 200 OK\r\n\r\npartial"), Reset()},
                 false,
                 ""},
        PeerCase{"Unauthorized",
                 {ReadRequest(),
                  Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
                       "Content-Length: 2\r\n\r\nno"),
                  WaitForClose()},
                 false,
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The wait bounds each single wait: pieces that come within the wait of each other are read to the
// end even when together they take longer than one wait (only the deadline bounds the whole fetch).
// Raw chunk framing counts as bytes arriving.
TEST(HttpGetSlowServerTest, PiecesWithinTheWaitAreReadToTheEnd) {
    // The three pauses of 400 ms add up to 1200 ms, more than the wait of 1000 ms, yet none of
    // them reaches it alone. A client that applied the wait to the whole fetch would fail here.
    constexpr HttpGetOptions kSecond{std::chrono::milliseconds(1000), 10};
    ScriptedPeer peer({ReadRequest(), Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"),
                       Pause(400ms), Send("3\r\n"), Pause(400ms), Send("abc\r\n"), Pause(400ms),
                       Send("0\r\n\r\n"), WaitForClose()});
    const Result<std::string> result = HttpGet(peer.Url("/v"), kSecond);
    ASSERT_TRUE(result) << result.error().reason;
    EXPECT_EQ(*result, "abc");
}

// --- Hostile servers: answers without end, in memory and in time --------------------------------

// A bound of 16 bytes keeps the rows small; the usual 64 KiB is shown above.
constexpr HttpGetOptions kSmallBound{std::chrono::milliseconds(2000), 10, std::chrono::milliseconds(30000),
                                     16};

struct BoundCase {
    const char* name;
    std::vector<testing::PeerStep> script;
    bool ok;
    std::string body;
    // Looked for only when the fetch fails; a row that succeeds leaves it empty.
    const char* reason;  // a part of the failure's reason
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class BodyBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BodyBoundTest, LongerBodiesFail) {
    const BoundCase& c = GetParam();
    ScriptedPeer peer(c.script);
    // The wait of 2000 ms and the deadline of 30 s are far longer than these scripts need, so the
    // bound of 16 bytes is what decides.
    const Result<std::string> result = HttpGet(peer.Url("/v"), kSmallBound);
    EXPECT_EQ(result.has_value(), c.ok) << (result ? std::string("no error") : result.error().reason);
    EXPECT_EQ(result ? *result : std::string(), c.body);
    if (!result) {
        EXPECT_NE(result.error().reason.find(c.reason), std::string::npos) << result.error().reason;
    }
}

// The rows at and past the bound carry 16 and 17 bytes. In the chunked row the chunks are 8 and 9
// bytes, each within the bound, so the client has to count their sum of 17. The last row has 40
// bytes of error body and must still report status 500, because the bound applies to the final
// body of a successful answer.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyBoundTest,
    ::testing::Values(
        BoundCase{"LengthAtTheBound",
                  {ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n0123456789abcdef"),
                   WaitForClose()},
                  true,
                  "0123456789abcdef",
                  ""},
        BoundCase{"LengthPastTheBound",
                  {ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n0123456789abcdefg"),
                   WaitForClose()},
                  false,
                  "",
                  "longer than 16 bytes"},
        BoundCase{"ChunksPastTheBound",
                  {ReadRequest(),
                   Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "8\r\n01234567\r\n9\r\n89abcdefg\r\n0\r\n\r\n"),
                   WaitForClose()},
                  false,
                  "",
                  "longer than 16 bytes"},
        BoundCase{"NoLengthPastTheBoundThenClose",
                  {ReadRequest(), Send("HTTP/1.1 200 OK\r\n\r\n0123456789abcdefg"), testing::Close()},
                  false,
                  "",
                  "longer than 16 bytes"},
        BoundCase{
            "ErrorWithALongBodyTellsTheStatus",
            {ReadRequest(), Send("HTTP/1.1 500 Oops\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'e')),
             WaitForClose()},
            false,
            "",
            "status 500"}),
    [](const auto& info) { return std::string(info.param.name); });

// A gigabyte answer is given up at the bound: the client stops reading and closes, so the server
// gets rid of no more than what the connection's buffers hold.
TEST(HttpGetHostileServerTest, EndlessAnswerIsGivenUpAtTheBound) {
    // 1 << 30 is 1073741824, the same number the header below announces; the two must be changed
    // together.
    constexpr std::size_t kGigabyte = std::size_t{1} << 30;
    ScriptedPeer peer({ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n"),
                       Stream(kGigabyte), WaitForClose()});
    const Result<std::string> result = HttpGet(peer.Url("/kiboro/version.txt"));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().reason.find("longer than 65536 bytes"), std::string::npos)
        << result.error().reason;
    // A sixteenth of a gigabyte is 64 MiB. That leaves ample room for socket buffers beyond the 64
    // KiB bound and still shows that the answer was not read to its end.
    EXPECT_LT(peer.Finish().sent, kGigabyte / 16);
}

// Each byte comes well within the single wait, so only the deadline of the whole fetch ends it;
// without one the whole body would arrive and be the result.
TEST(HttpGetHostileServerTest, TricklingServerIsGivenUpAtTheDeadline) {
    // The values are the single wait, the number of redirects, the deadline for the whole fetch
    // and the body bound. Only the deadline is short.
    constexpr HttpGetOptions kDeadline{std::chrono::milliseconds(2000), 10, std::chrono::milliseconds(300),
                                       64 * 1024};
    // 40 bytes at 50 ms each take about 2000 ms, so the deadline of 300 ms passes after a few of
    // them.
    ScriptedPeer peer({ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n"),
                       Trickle(std::string(40, '9'), 50ms), WaitForClose()});
    const Result<std::string> result = HttpGet(peer.Url("/v"), kDeadline);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().reason.find("did not end within 300 ms"), std::string::npos)
        << result.error().reason;
}

// The deadline holds over redirects: each hop answers at once, the loop never ends by itself.
TEST(HttpGetHostileServerTest, DeadlineCoversTheRedirects) {
    testing::LoopbackServer server;
    server.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // Makes each hop cost at least 100 ms, so the deadline of 500 ms falls after about five of
        // them.
        std::this_thread::sleep_for(100ms);
        // Counts upwards, so no address comes twice and the client can't end the chain by noticing
        // a repeated one.
        res.set_redirect("/hop/" + std::to_string(std::stoi(req.matches[1]) + 1), 302);
    });
    server.Start();
    // Allows 1000 redirects, which at 100 ms each would take 100 seconds, so the redirect limit
    // can't be reached before the deadline.
    constexpr HttpGetOptions kDeadline{std::chrono::milliseconds(2000), 1000, std::chrono::milliseconds(500),
                                       64 * 1024};
    const Result<std::string> result = HttpGet(server.Url("/hop/0"), kDeadline);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().reason.find("did not end within 500 ms"), std::string::npos)
        << result.error().reason;
}

TEST(HttpGetHostileServerTest, StopEndsAFetchThatWaits) {
    ScriptedPeer peer({ReadRequest(), WaitForClose()});
    std::stop_source stop;
    // Asks for the stop only once the request has reached the peer, so it meets a fetch that is
    // already waiting for its answer. The thread is declared after the peer and the stop source it
    // refers to, so its destructor joins it before they are destroyed.
    const std::jthread stopper([&] {
        if (peer.WaitForRequest(std::chrono::milliseconds(10000))) stop.request_stop();
    });
    // Both the wait and the deadline are ten minutes, so a prompt end can only come from the stop.
    constexpr HttpGetOptions kLongWaits{std::chrono::milliseconds(600000), 10,
                                        std::chrono::milliseconds(600000), 64 * 1024};
    const Result<std::string> result = HttpGet(peer.Url("/v"), kLongWaits, stop.get_token());
    ASSERT_FALSE(result);
    // Compared in full, since a timeout would also be a failure but with another reason.
    EXPECT_EQ(result.error().reason, "The fetch was stopped.");
    EXPECT_TRUE(peer.Finish().connected);
}

}  // namespace
}  // namespace kiboro::net
