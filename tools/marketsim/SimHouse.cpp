/*
 * Shapes the simulator's answers and keeps the state its requests share. A request for a page or
 * JSON call takes the faults set for its step, is logged, waits out any delay and only then is
 * answered, refused, held or broken off. Delays and held answers sleep on one condition variable,
 * which a release, a stop and a newly held answer wake. Log lines, order numbers and holds have a
 * mutex each; an order takes the order mutex first and the log mutex inside it, an order of
 * locking that must stay. Small helpers read cookies, queries and sale times.
 */
#include "SimHouse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace kiboro::marketsim {
namespace {

constexpr const char* kHtmlType = "text/html; charset=EUC-JP";
constexpr const char* kUtf8HtmlType = "text/html; charset=UTF-8";

// What the content network answers a browser it turns away: status 200 and a 43-byte body.
constexpr std::string_view kDenyPage = "<html><body>Request denied.</body></html>\r\n";
static_assert(kDenyPage.size() == 43);

std::string Encode(Charset charset, const std::string& utf8Html) {
    return charset == Charset::EucJp ? Utf8ToEucJp(utf8Html) : utf8Html;
}

// Must be given the same charset as Encode, or the header would name another encoding than the
// body has.
const char* HtmlType(Charset charset) { return charset == Charset::EucJp ? kHtmlType : kUtf8HtmlType; }

std::int64_t UnixMs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Values for the log: decoded, as UTF-8 (utf8: they are already); the password never in the clear.
std::map<std::string, std::string> LogFields(const FormFields& fields, bool utf8) {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : fields) {
        // "p" is the classic login form's password field, "password" the login application's.
        // Whatever reaches the simulator under those names is a password typed by the product, so
        // the log keeps only whether one came.
        const bool secret = name == "p" || name == "password";
        const std::string text = utf8 ? value : ToLogText(value);
        out[utf8 ? name : ToLogText(name)] = secret ? (value.empty() ? "" : "***") : text;
    }
    return out;
}

}  // namespace

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap round for a suffix longer than
    // s.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Two 64-bit random numbers as 32 hex digits, with zeros in front where needed; the 33rd char of
// the buffer holds the terminating null. All callers share one generator, which is not thread-safe
// by itself, hence the lock.
std::string NewSessionId() {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    const std::lock_guard lock(mutex);
    char id[33];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return id;
}

// Splits the header at semicolons and compares whole names, so "xsim_session" is not taken for
// "sim_session". The first match wins. A missing cookie and an empty one both give an empty text.
std::string CookieValue(const std::string& header, std::string_view name) {
    std::string_view rest = header;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        std::string_view pair = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
    }
    return {};
}

// An absent field and an empty one look the same to the caller.
std::string Field(const FormFields& fields, const std::string& name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

std::string QueryText(const FormFields& fields) {
    std::string query;
    for (const auto& [name, value] : fields) {
        if (!query.empty()) query += '&';
        query += PercentEncode(name) + "=" + PercentEncode(value);
    }
    return query;
}

// "sale" goes before "sale_in"; a "sale" that is not 12 characters long, or that mktime cannot
// turn into a time, leaves the choice to "sale_in".
std::optional<std::time_t> RequestedSaleStart(const FormFields& query, std::time_t now) {
    const std::string sale = Field(query, "sale");
    if (sale.size() == 12) {
        std::tm tm{};
        // tm counts years from 1900 and months from 0: 202503011000 becomes year 125, month 2, day
        // 1, 10:00.
        tm.tm_year = std::atoi(sale.substr(0, 4).c_str()) - 1900;
        tm.tm_mon = std::atoi(sale.substr(4, 2).c_str()) - 1;
        tm.tm_mday = std::atoi(sale.substr(6, 2).c_str());
        tm.tm_hour = std::atoi(sale.substr(8, 2).c_str());
        tm.tm_min = std::atoi(sale.substr(10, 2).c_str());
        // Leaves it to mktime to find out whether daylight saving time holds at that date.
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        if (t != -1) return t;
    }
    const std::string in = Field(query, "sale_in");
    if (in.empty()) return std::nullopt;
    // atoi gives 0 for a text that is no number, which means the start of the current minute.
    return MinutesAfter(now, std::atoi(in.c_str()));
}

std::time_t MinutesAfter(std::time_t now, std::time_t minutes) {
    const std::time_t start = now + minutes * 60;
    // Cuts down, not to the nearest minute: now 125 and 2 minutes give 245, and 245 - 5 = 240.
    // With 0 minutes the start is therefore at or before now.
    return start - start % 60;
}

void SetPage(httplib::Response& res, const std::string& utf8Html, Charset charset) {
    res.set_content(Encode(charset, utf8Html), HtmlType(charset));
}

std::int64_t SimHouse::MarketNowMs() const { return UnixMs(TimeServer_.Now()); }

// An earlier log at that path is emptied. Without a path this succeeds too, and WriteLogLine then
// drops its lines.
std::string SimHouse::OpenLog() {
    if (Options_.logPath.empty()) return {};
    Log_.open(Options_.logPath, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!Log_) return "cannot open the log file " + Options_.logPath.string();
    return {};
}

// The lock keeps lines of simultaneous requests from mixing, and the flush lets a reader of the
// file see each line as soon as it is written.
void SimHouse::WriteLogLine(const std::string& line) {
    const std::lock_guard lock(LogMutex_);
    if (!Log_.is_open()) return;
    Log_ << line << '\n';
    Log_.flush();
}

// Query bytes may be EUC-JP and go through ToLogText. A form that came as JSON is UTF-8 already
// and must not: ToLogText tries EUC-JP first and could misread it.
void SimHouse::Log(RequestContext& ctx) {
    ctx.logged = true;
    JsonObjectWriter line;
    line.Int("t_us", ctx.arrivalUs)
        .Int("connection", ctx.connection.number)
        .Int("connection_t_us", ctx.connection.openedUs)
        .Text("method", ctx.method)
        .Text("host", ToLogText(ctx.hostHeader))
        .Text("path", ToLogText(ctx.path))
        .Object("query", LogFields(ctx.query, false))
        .Object("form", LogFields(ctx.form, ctx.formIsUtf8))
        .Text("session", ToLogText(ctx.sessionId))
        .Text("page", ctx.page);
    WriteLogLine(line.Finish());
}

// render runs only for the ordinary page, the lacking one and the half-sent one. redirect replaces
// the ordinary page alone: Lack and Hang render even when it is set.
void SimHouse::SendPage(RequestContext& ctx, httplib::Response& res, const std::string& step,
                        const std::function<std::string(PageOptions)>& render, const std::string& redirect,
                        Charset charset) {
    const std::optional<Scenarios::PageFaults> faults = TakeFaults(ctx, res, step);
    if (!faults || Refuse(*faults, res)) return;
    // TakeFaults has waited out any delay by now, so Slow and no fault at all share the default
    // branch, the ordinary answer.
    switch (faults->fault.value_or(Fault::Slow)) {
        case Fault::Error:
            SetPage(res, RenderErrorPage());
            return;
        case Fault::Lack:
            SetPage(res, render(PageOptions{true}), charset);
            return;
        case Fault::NoAnswer:
            // Blocks the thread of this request; the 503 goes out only after a release or the
            // stop.
            HoldUntilReleased();
            res.status = 503;
            res.set_content("released\n", kTextType);
            return;
        case Fault::Hang: {
            const std::string page = Encode(charset, render(PageOptions{}));
            // The provider runs after this method has returned, so it shares ownership of the text
            // instead of referring to a local. The cut is made in the encoded bytes and may fall
            // inside a character.
            auto head = std::make_shared<std::string>(page.substr(0, page.size() / 2));
            res.set_chunked_content_provider(
                HtmlType(charset), [this, head](std::size_t, httplib::DataSink& sink) {
                    // The first call sends the half page and empties head; the empty head tells
                    // the next call to hold.
                    if (!head->empty()) {
                        const bool ok = sink.write(head->data(), head->size());
                        head->clear();
                        return ok;
                    }
                    HoldUntilReleased();
                    return false;  // ends the connection without ever completing the page
                });
            return;
        }
        case Fault::Loop: {
            FormFields query = ctx.query;
            // A missing "loop" counts as 0, so the redirects carry loop=1, loop=2 and so on: each
            // leads back to the same path under a new address.
            query["loop"] = std::to_string(std::atoi(Field(query, "loop").c_str()) + 1);
            res.set_redirect(ctx.scheme + "://" + ctx.hostHeader + ctx.path + "?" + QueryText(query), 302);
            return;
        }
        default:
            if (redirect.empty()) {
                SetPage(res, render(PageOptions{}), charset);
            } else {
                res.set_redirect(redirect, 302);
            }
            return;
    }
}

void SimHouse::AnswerJson(RequestContext& ctx, httplib::Response& res, const std::string& step,
                          const std::function<JsonAnswer()>& perform) {
    const std::optional<Scenarios::PageFaults> faults = TakeFaults(ctx, res, step);
    if (!faults) return;
    // Everything that refuses the call stands before perform, so a refused call has changed
    // nothing. NoAnswer stands after it: the call takes effect though its caller does not learn
    // the result.
    if (faults->fault == Fault::Error) {
        res.status = 503;
        SetPage(res, RenderBusyPage());
        return;
    }
    if (Refuse(*faults, res)) return;
    const JsonAnswer answer = perform();
    if (faults->fault == Fault::NoAnswer) {
        HoldUntilReleased();
        res.status = 503;
        res.set_content("released\n", kTextType);
        return;
    }
    res.status = answer.status;
    if (!answer.cookie.empty()) res.set_header("Set-Cookie", answer.cookie);
    res.set_content(WriteJson(answer.body), kJsonType);
}

std::optional<Scenarios::PageFaults> SimHouse::TakeFaults(RequestContext& ctx, httplib::Response& res,
                                                          const std::string& step) {
    // Log writes ctx.page, so the step has to be set before it.
    ctx.page = step;
    const Scenarios::PageFaults faults = Scenarios_.TakeForPage(step);
    // Logged before any delay or hold, so that a test sees the request while it is held.
    Log(ctx);
    if (faults.delayMs > 0 && !WaitStopping(std::chrono::milliseconds(faults.delayMs))) {
        res.status = 503;
        return std::nullopt;
    }
    return faults;
}

// The refusals of a marketplace that sheds load, the same for pages and JSON calls: block answers
// 403 with the busy page, deny the content network's 43-byte page with status 200. False when
// faults hold neither.
bool SimHouse::Refuse(const Scenarios::PageFaults& faults, httplib::Response& res) {
    if (faults.fault == Fault::Block) {
        res.status = 403;
        SetPage(res, RenderBusyPage());
        return true;
    }
    if (faults.fault == Fault::Deny) {
        res.status = 200;
        res.set_content(std::string(kDenyPage), "text/html");
        return true;
    }
    return false;
}

// Numbers start at 1. logLine runs with OrderMutex_ held, so it must not call CommitOrder itself:
// that would lock the same mutex twice.
int SimHouse::CommitOrder(const std::function<std::string(int order)>& logLine) {
    const std::lock_guard lock(OrderMutex_);
    const int order = ++OrderCount_;
    WriteLogLine(logLine(order));
    return order;
}

bool SimHouse::WaitStopping(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(HoldMutex_);
    // wait_until returns the predicate's last value, true for stopping, hence the negation.
    // Releases and newly held answers wake this wait as well, but the predicate sends it back to
    // sleep until the deadline.
    return !HoldCv_.wait_until(lock, deadline, [this] { return Stopping_; });
}

bool SimHouse::WaitStopping(std::chrono::milliseconds duration) {
    return WaitStopping(std::chrono::steady_clock::now() + duration);
}

// The flag is set under the mutex, or a waiter that had just tested it could miss the notification
// and sleep on. It is not set back, so later waits and holds end at once.
void SimHouse::BeginStopping() {
    {
        const std::lock_guard lock(HoldMutex_);
        Stopping_ = true;
    }
    HoldCv_.notify_all();
}

void SimHouse::ReleaseHeld() {
    {
        const std::lock_guard lock(HoldMutex_);
        // A counter instead of a flag: it frees the answers held now, while one held afterwards
        // remembers the new number and waits for the next release.
        ++ReleaseGeneration_;
    }
    HoldCv_.notify_all();
}

// False when fewer than count answers are held by the timeout. The count falls again as released
// answers leave, so ask before releasing.
bool SimHouse::WaitForHeld(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(HoldMutex_);
    return HoldCv_.wait_for(lock, timeout, [&] { return HeldCount_ >= count; });
}

void SimHouse::HoldUntilReleased() {
    std::unique_lock lock(HoldMutex_);
    const std::uint64_t generation = ReleaseGeneration_;
    ++HeldCount_;
    // Tells WaitForHeld that the count has risen. It has to wake all, since other kinds of waiters
    // sleep on the same variable and a single wake-up could go to one of them.
    HoldCv_.notify_all();
    HoldCv_.wait(lock, [&] { return Stopping_ || ReleaseGeneration_ != generation; });
    --HeldCount_;
}

}  // namespace kiboro::marketsim
