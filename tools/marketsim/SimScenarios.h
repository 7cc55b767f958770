#pragma once
// The fault switches of the simulator. A scenario list is comma-separated; each entry is
//   <fault>-<step>[=<ms>][:<count>]   or   <flag>[=<text>][:<count>]   or   slow=<ms>[:<count>]
// faults: error, lack, hang, noanswer, loop, block, deny, slow (slow needs =<ms>);
// steps: item, affiliate, basket, login, delivery, confirm, complete, and of today's pages app-item,
// cart, order-confirmation, cart-add, order-confirm, account-authorize, account-upgrade,
// account-login;
// flags: login-elsewhere, fake-login, alt-fields, no-quick, remember-login, busy-clicks,
// show-password, presale-open-button, login-trusted-only, login-code, cart-trusted-only,
// no-final-button, complete-unknown, reauth-confirm, sold-out, fake-account-login, and final-label
// (needs =<text>).
// <count> limits how many requests the entry answers; without it the entry stays on.
// "none" or an empty list switches everything off.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiboro::marketsim {

enum class Fault {
    Error,
    Lack,
    Hang,
    NoAnswer,
    Loop,
    Block,
    Deny,
    Slow,
    LoginElsewhere,
    FakeLogin,
    AltFields,
    NoQuick,
    RememberLogin,
    BusyClicks,
    ShowPassword,
    PresaleOpenButton,
    LoginTrustedOnly,
    LoginCode,
    CartTrustedOnly,
    NoFinalButton,
    FinalLabel,
    CompleteUnknown,
    ReauthConfirm,
    SoldOut,
    FakeAccountLogin
};

class Scenarios {
  public:
    // Replaces the active entries; on a malformed list nothing changes and the reason is returned.
    std::string Set(std::string_view list);
    // The active entries with their remaining counts, in the list syntax.
    std::string Describe() const;

    struct PageFaults {
        int delayMs = 0;
        std::optional<Fault> fault;  // Error, Lack, Hang, NoAnswer, Loop, Block or Deny
    };
    // What applies to one request for the page of step; uses up one count of each entry taken.
    PageFaults TakeForPage(std::string_view step);
    // Whether a flag is on for this request; uses up one count when it is.
    bool TakeFlag(Fault flag);
    // The text of a flag that carries one (final-label=<text>) when it is on for this request;
    // uses up one count when it is.
    std::optional<std::string> TakeText(Fault flag);

  private:
    struct Entry {
        Fault fault = Fault::Error;
        std::string step;    // empty: every page (slow=<ms>) or a flag
        int value = 0;       // slow: the delay
        std::string text;    // a flag's text
        int remaining = -1;  // -1: unlimited
    };
    static bool Use(Entry& entry);

    mutable std::mutex Mutex_;
    std::vector<Entry> Entries_;
};

}  // namespace kiboro::marketsim
