/*
 * Parses a comma-separated list of scenarios into entries and hands out the faults they describe
 * as pages are served. Set replaces the whole list; after that TakeForPage answers for a page's
 * step, and TakeFlag or TakeText answers for a named behaviour. Taking has a side effect, because
 * an entry with a count loses one each time it applies and stops applying at zero. Describe writes
 * the entries back in the list's own notation. The entries are shared between callers, and every
 * access to them holds Mutex_.
 */
#include "SimScenarios.h"

#include <array>
#include <charconv>
#include <utility>

namespace kiboro::marketsim {
namespace {

// The array size must match the number of names. A spare slot would be an empty name, and Set
// would then accept a page fault such as "error" without a step.
constexpr std::array<std::string_view, 15> kSteps{"item",
                                                  "affiliate",
                                                  "basket",
                                                  "login",
                                                  "delivery",
                                                  "confirm",
                                                  "complete",
                                                  "app-item",
                                                  "cart",
                                                  "order-confirmation",
                                                  "cart-add",
                                                  "order-confirm",
                                                  "account-authorize",
                                                  "account-upgrade",
                                                  "account-login"};

// These names contain no dash, which lets Set split "error-order-confirm" at the first dash into
// "error" and the step "order-confirm". A new name must keep to that.
constexpr std::array<std::pair<std::string_view, Fault>, 8> kPageFaults{{{"error", Fault::Error},
                                                                         {"lack", Fault::Lack},
                                                                         {"hang", Fault::Hang},
                                                                         {"noanswer", Fault::NoAnswer},
                                                                         {"loop", Fault::Loop},
                                                                         {"block", Fault::Block},
                                                                         {"deny", Fault::Deny},
                                                                         {"slow", Fault::Slow}}};

constexpr std::array<std::pair<std::string_view, Fault>, 17> kFlags{
    {{"login-elsewhere", Fault::LoginElsewhere},
     {"fake-login", Fault::FakeLogin},
     {"alt-fields", Fault::AltFields},
     {"no-quick", Fault::NoQuick},
     {"remember-login", Fault::RememberLogin},
     {"busy-clicks", Fault::BusyClicks},
     {"show-password", Fault::ShowPassword},
     {"presale-open-button", Fault::PresaleOpenButton},
     {"login-trusted-only", Fault::LoginTrustedOnly},
     {"login-code", Fault::LoginCode},
     {"cart-trusted-only", Fault::CartTrustedOnly},
     {"no-final-button", Fault::NoFinalButton},
     {"final-label", Fault::FinalLabel},
     {"complete-unknown", Fault::CompleteUnknown},
     {"reauth-confirm", Fault::ReauthConfirm},
     {"sold-out", Fault::SoldOut},
     {"fake-account-login", Fault::FakeAccountLogin}}};

// Limits each entry by itself; TakeForPage adds up the delays of several entries.
constexpr int kMaxDelayMs = 600000;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// The whole text must be a number: from_chars skips no spaces, and stopping early, as on "12a", is
// refused. Empty text and values too big for int fail as well, and a minus sign is parsed but then
// rejected by the range check.
std::optional<int> ParseNumber(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::string_view FaultName(Fault fault) {
    for (const auto& [name, f] : kPageFaults) {
        if (f == fault) return name;
    }
    for (const auto& [name, f] : kFlags) {
        if (f == fault) return name;
    }
    return "?";
}

}  // namespace

// Returns an empty string on success, otherwise a message naming the bad token. One bad token
// rejects the whole list and leaves the current entries as they were. Both "none" and an empty
// list clear everything, and empty tokens between commas are skipped.
std::string Scenarios::Set(std::string_view list) {
    std::vector<Entry> entries;
    list = Trim(list);
    if (list != "none") {
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view token = Trim(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            if (token.empty()) continue;

            Entry entry;
            std::string_view rest = token;
            // The count comes off first, at the last colon. "slow-basket=500:2" gives remaining 2,
            // then value "500", then the name "slow-basket". A label that contains a colon
            // therefore needs a count after it: "final-label=a:b:2" has the text "a:b".
            if (const std::size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
                const auto count = ParseNumber(rest.substr(colon + 1));
                if (!count || *count == 0) return "bad count in scenario \"" + std::string(token) + "\"";
                entry.remaining = *count;
                rest = rest.substr(0, colon);
            }
            std::optional<std::string_view> value;
            if (const std::size_t eq = rest.find('='); eq != std::string_view::npos) {
                value = rest.substr(eq + 1);
                rest = rest.substr(0, eq);
            }

            bool known = false;
            // Flags are compared as whole names before any splitting, because many contain dashes
            // themselves: "login-code" must not be read as a fault "login" on a step "code".
            for (const auto& [name, flag] : kFlags) {
                if (rest == name) {
                    entry.fault = flag;
                    known = true;
                }
            }
            // Slow is the one page fault allowed without a step; it then applies to every page. It
            // needs its own branch because the split below demands a known step.
            if (!known && rest == "slow") {
                entry.fault = Fault::Slow;
                known = true;
            }
            if (!known) {
                const std::size_t dash = rest.find('-');
                const std::string_view faultName = rest.substr(0, dash);
                const std::string_view step =
                    dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
                for (const auto& [name, fault] : kPageFaults) {
                    if (faultName == name) {
                        entry.fault = fault;
                        known = true;
                    }
                }
                bool knownStep = false;
                for (const auto s : kSteps) knownStep = knownStep || s == step;
                if (!known || !knownStep) return "unknown scenario \"" + std::string(token) + "\"";
                entry.step = std::string(step);
            }
            // Applies to "slow" with or without a step. The delay is required and 0 is allowed,
            // while a missing value is reported as a bad delay.
            if (entry.fault == Fault::Slow) {
                const auto delay = value ? ParseNumber(*value) : std::nullopt;
                if (!delay || *delay > kMaxDelayMs)
                    return "bad delay in scenario \"" + std::string(token) + "\"";
                entry.value = *delay;
            } else if (entry.fault == Fault::FinalLabel) {
                if (!value || value->empty()) return "scenario \"" + std::string(token) + "\" needs =<text>";
                entry.text = std::string(*value);
            } else if (value) {
                return "scenario \"" + std::string(token) + "\": only slow and final-label take a value";
            }
            entries.push_back(std::move(entry));
        }
    }
    // Parsing is finished before the lock is taken, so other threads wait only for the exchange
    // and never see a half-built list.
    const std::lock_guard lock(Mutex_);
    Entries_ = std::move(entries);
    return {};
}

// Counts are shown as they stand now, so "error-basket:3" reads "error-basket:2" after one use,
// and a used-up entry is still listed with ":0". Entries with a negative remaining have no limit
// and show no count.
std::string Scenarios::Describe() const {
    const std::lock_guard lock(Mutex_);
    std::string text;
    for (const auto& entry : Entries_) {
        if (!text.empty()) text += ',';
        text += FaultName(entry.fault);
        if (!entry.step.empty()) text += "-" + entry.step;
        if (entry.fault == Fault::Slow) text += "=" + std::to_string(entry.value);
        if (entry.fault == Fault::FinalLabel) text += "=" + entry.text;
        if (entry.remaining >= 0) text += ":" + std::to_string(entry.remaining);
    }
    return text;
}

// Tells whether the entry still applies and spends one use if so; a negative remaining never runs
// out. It takes no lock itself, so the caller must hold Mutex_.
bool Scenarios::Use(Entry& entry) {
    if (entry.remaining == 0) return false;
    if (entry.remaining > 0) --entry.remaining;
    return true;
}

// Delays from all matching entries add up, but only the first usable fault is taken. With
// "error-basket:1,lack-basket" the first basket page gets Error and the next gets Lack.
Scenarios::PageFaults Scenarios::TakeForPage(std::string_view step) {
    const std::lock_guard lock(Mutex_);
    PageFaults faults;
    for (auto& entry : Entries_) {
        const bool isFlag = entry.step.empty() && entry.fault != Fault::Slow;
        if (isFlag || (!entry.step.empty() && entry.step != step)) continue;
        if (entry.fault == Fault::Slow) {
            // Checking for an earlier fault before calling Use matters: an entry that is passed
            // over keeps its count for a later page.
            if (Use(entry)) faults.delayMs += entry.value;
        } else if (!faults.fault && Use(entry)) {
            faults.fault = entry.fault;
        }
    }
    return faults;
}

// Spends a use just as TakeText does, so ask once per decision and keep the answer.
bool Scenarios::TakeFlag(Fault flag) { return TakeText(flag).has_value(); }

// The result is empty text for flags without a value, so it is the presence of a result that says
// the flag is on. If a flag is listed twice, the second entry takes over once the first is used
// up.
std::optional<std::string> Scenarios::TakeText(Fault flag) {
    const std::lock_guard lock(Mutex_);
    for (auto& entry : Entries_) {
        if (entry.fault == flag && entry.step.empty() && Use(entry)) return entry.text;
    }
    return std::nullopt;
}

}  // namespace kiboro::marketsim
