#include "cli/HeadlessRunner.h"

#include <QApplication>
#include <cmath>
#include <csignal>
#include <iostream>
#include <memory>
#include <set>

#include "browser/webengine/PrepareWebEngine.h"
#include "browser/webengine/SignedInProfile.h"
#include "cli/CommandStart.h"
#include "cli/OffscreenPlatform.h"
#include "cli/TerminationSignals.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/SettingsFilePath.h"
#include "desktop/OrderNotifier.h"
#include "desktop/SleepInhibitor.h"
#include "dialogs/PasswordKeyring.h"
#include "order/OrderLog.h"
#include "order/QtScheduler.h"
#include "order/SignedInCheck.h"
#include "text/Cp932.h"

namespace kiboro {

using core::SignedDecimal;

namespace {

// The result line's word for an outcome.
const char* ResultWord(core::OrderOutcome outcome) {
    switch (outcome) {
        case core::OrderOutcome::Committed:
            return "success";
        case core::OrderOutcome::Unconfirmed:
            return "unconfirmed (the final button was pressed; look at the order history)";
        case core::OrderOutcome::NotCommitted:
            break;
    }
    return "failure";
}

// The scheduler's window, without a window: events become lines on stderr, stores go to the file
// with the rectangles and column widths written back as they were loaded.
class HeadlessHost final : public core::SchedulerHost, public order::OrderRunEvents {
  public:
    HeadlessHost(std::filesystem::path settingsPath, core::AppSettings& settings, core::OrderTable& table,
                 const core::Clock& clock)
        : Path_(std::move(settingsPath)),
          Settings_(settings),
          Table_(table),
          Clock_(clock),
          Layout_(settings) {}

    void Line(const std::string& text) const {
        // std::cerr is unbuffered: the line is out at once without a flush.
        std::cerr << "kiboro: " << core::FormatLocalTime(Clock_.Now()) << " " << text << '\n';
    }

    void SetRowStatus(int) override {}
    bool MainWindowMinimized() const override { return false; }
    void SetToolWindowStyle(bool) override {}
    void SetCaption(const std::string&) override {}

    void StoreFull() override {
        if (const core::MaybeError error =
                core::StoreSettings(Path_, core::StoreMode::FullRewrite, Settings_, Table_, Layout_)) {
            Line("settings not stored: " + error->reason);
        }
    }

    // --notify: each outcome as a desktop notification too.
    void NotifyThrough(OrderNotifier* notifier) { Notifier_ = notifier; }
    void PasswordFrom(const KeyringPasswordAtStart* password) { Password_ = password; }

    void OnOrderDue(int slot) override {
        const core::OrderItem& item = Table_.Item(slot);
        if (Notifier_) Notifier_->OrderDue(item, Settings_);
        if (Settings_.UserID.empty()) {
            // Written again at every poll while the entry stays due; reported once.
            if (NoAccountReported_.insert(slot).second) {
                Line("order due: " + Describe(slot) + "; no member account is set, so it is not ordered");
            }
            return;
        }
        Line("order due: " + Describe(slot) + ", order time " + core::FormatLocalTime(item.OrderTime));
        if (Password_ && Password_->PasswordAwaited()) Line(OrderWithoutKeyringLine());
    }

    void OnOrderFinished(int slot, const core::OrderRunResult& result) override {
        std::string line = "result: " + Describe(slot) + ": " + ResultWord(result.OrderResult);
        std::optional<double> submittedMs;
        if (const auto& receipt = result.RunReceipt) {
            submittedMs = receipt->submittedMs;
            line += submittedMs ? ", submitted " + SignedDecimal(*submittedMs) + " ms after the second"
                                : ", not submitted";
            line += receipt->clock ? ", clock offset " + SignedDecimal(receipt->clock->offset) + " s"
                                   : ", clock offset unknown";
        }
        Line(line);
        if (Notifier_)
            Notifier_->Notify(Table_.Item(slot).Name, core::NoticeFor(result.OrderResult), submittedMs);
    }

    void OnOrderInterrupted(int slot) override {
        Line("result: " + Describe(slot) +
             ": interrupted: kiboro ended during the order before its outcome was stored; check the order "
             "history");
        if (Notifier_)
            Notifier_->Notify(Table_.Item(slot).Name, core::NoticeOutcome::Interrupted, std::nullopt);
    }

    void OnOrderChecked(int slot, const std::string& problems) override {
        Line("check: " + Describe(slot) + ": " +
             (problems.empty() ? std::string("no problem found") : Cp932ToUtf8(problems)));
        if (Notifier_ && !problems.empty()) Notifier_->NotifyCheckProblem(Table_.Item(slot));
    }

    void OrderWindowStarted(const std::string& startAddress) override {
        Line("order window started at " + Cp932ToUtf8(startAddress));
    }
    void ClockChecked(const std::optional<core::ReceiptClock>& clock, bool corrected,
                      const std::string& problem) override {
        if (!clock) {
            Line("clock not checked: " + problem);
            return;
        }
        Line("clock offset " + SignedDecimal(clock->offset) + " s, delay " + SignedDecimal(clock->delay) +
             " s (" + clock->server + ")");
        if (std::abs(clock->offset) > order::kClockWarningSeconds) {
            Line(std::string("warning: this PC's clock is ") + (clock->offset > 0 ? "behind" : "ahead of") +
                 " the time server's by " + SignedDecimal(std::abs(clock->offset)).substr(1) + " s" +
                 (corrected          ? "; the order waits by the time server's clock"
                  : !problem.empty() ? "; " + problem + ", so the order waits by this PC's clock"
                                     : "; orders go out that far off the second (ClockCorrection=1 "
                                       "waits by the time server's clock)"));
        }
    }
    void AppStepReached(order::AppStep step) override {
        Line("step: " + std::string(order::AppStepName(step)));
    }
    void OrderHandedToPerson(const core::OrderItem& /*order*/, const std::string& reason) override {
        Line("needs a person: " + reason);
    }
    void PageStateReached(order::OrderPage page) override {
        Line("page state " + std::to_string(static_cast<int>(page)) + " (" +
             std::string(order::PageName(page)) + ")");
    }

  private:
    // Slots count from 1 here, as the settings file's order sections do.
    std::string Describe(int slot) const {
        return "slot " + std::to_string(slot + 1) + ", ID " + Cp932ToUtf8(Table_.Item(slot).ID);
    }

    std::filesystem::path Path_;
    core::AppSettings& Settings_;
    core::OrderTable& Table_;
    const core::Clock& Clock_;
    core::FixedLayout Layout_;
    std::set<int> NoAccountReported_;
    OrderNotifier* Notifier_ = nullptr;
    const KeyringPasswordAtStart* Password_ = nullptr;
};

}  // namespace

int RunHeadless(int& argc, char** argv, const std::vector<std::string>& args) {
    constexpr std::string_view kCommand{};  // its sentences begin "kiboro: "
    // Held to the end of the run: it holds the lock on the settings file.
    const core::Result<cli::CommandStart, cli::CommandFailure> start =
        cli::StartCommand({.command = kCommand,
                           .options = {cli::kSettingsOption, cli::kEndpointsOption, cli::kNotifyOption},
                           .lock = cli::LockUse::HeldAndSwept,
                           .settings = true},
                          args);
    if (!start) return cli::ReportFailure(std::cerr, kCommand, start.error());
    const std::filesystem::path& settingsPath = start->settingsPath;
    const core::Endpoints& endpoints = start->endpoints;
    core::AppSettings& settings = *start->settings;
    core::OrderTable& table = *start->table;
    // The same condition as the desktop application's first start, which asks instead.
    if (settings.Agree == 0) {
        return cli::ReportFailure(
            std::cerr, kCommand,
            cli::Failure("The terms of use have not been accepted for " + settingsPath.string() +
                         "; accept them with kiboro accept-terms (with the same --settings) or in the "
                         "desktop application first."));
    }

    UseOffscreenWithoutDisplay();
    browser::PrepareWebEngine(true);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Ends after the scheduler and its order windows, before the application: the signed-in
    // profile writes its cookies to disk as it ends.
    const struct ProfilesRelease {
        ~ProfilesRelease() { browser::ReleaseSignedInProfiles(); }
    } releaseProfiles;

    core::SystemClock clock;
    HeadlessHost host(settingsPath, settings, table, clock);
    // Connected only when first used, without waiting for them.
    const DesktopBus sessionBus(DesktopBus::Kind::Session);
    const DesktopBus systemBus(DesktopBus::Kind::System);
    OrderWindowContext context;
    context.endpoints = endpoints;
    context.logPath = order::OrderLogPath(settingsPath);
    context.receiptFolder = core::ReceiptFolder(settingsPath);
    context.events = &host;
    context.signedInProfile = [&settingsPath, &host]() -> QWebEngineProfile* {
        const core::Result<QWebEngineProfile*> profile = browser::SignedInProfile(settingsPath);
        if (!profile) host.Line("signed-in browser profile not usable: " + profile.error().reason);
        return profile ? *profile : nullptr;
    };
    std::unique_ptr<OrderNotifier> notifier;
    if (start->options.Has(cli::kNotifyOption)) {
        notifier = std::make_unique<OrderNotifier>(sessionBus);
        QObject::connect(notifier.get(), &OrderNotifier::Unavailable, [&host](const QString& reason) {
            host.Line("notifications not sent: " + reason.toStdString());
        });
        host.NotifyThrough(notifier.get());
    }
    order::QtScheduler scheduler(table, settings, clock, host, context);
    // The automatic check asks whether the profile is signed in only at its safe moments (never
    // within 90 s of an order's second), so the basket application is asked then, bounded, and a
    // signed-in answer kept for the run. Without a profile folder nothing is signed in.
    std::optional<order::SignedInState> signedIn;
    scheduler.SetSignedInQuery([&]() {
        if (signedIn == order::SignedInState::SignedIn) return true;
        if (!std::filesystem::exists(core::BrowserProfileFolder(settingsPath))) return false;
        QWebEngineProfile* const profile = context.signedInProfile();
        if (!profile) return false;
        signedIn = order::CheckSignedIn(profile, endpoints);
        host.Line(std::string("signed in: ") + (signedIn == order::SignedInState::SignedIn ? "yes"
                                                : signedIn == order::SignedInState::SignedOut
                                                    ? "no"
                                                    : "cannot tell"));
        return signedIn == order::SignedInState::SignedIn;
    });
    KeyringPasswordAtStart password(PasswordKeyring(settingsPath, sessionBus), settings);
    host.PasswordFrom(&password);
    password.Start([&](const KeyringPasswordAtStart::Settled& settled) {
        // The end of an order stores in full anyway, and nothing is written while it waits for its second.
        if (settled.storeNow && !scheduler.OrderRunning()) host.StoreFull();
        if (!settled.line.empty()) host.Line(settled.line);
    });
    SleepInhibitor sleepInhibitor(table, clock, scheduler, systemBus);
    QObject::connect(&sleepInhibitor, &SleepInhibitor::Unavailable, [&host](const QString& reason) {
        host.Line("no sleep inhibitor (" + reason.toStdString() +
                  "); the machine may sleep while orders wait");
    });

    TerminationSignals terminationSignals;
    if (const core::MaybeError error = terminationSignals.Install())
        return cli::ReportFailure(std::cerr, kCommand, cli::Failure(error->reason));
    QObject::connect(&terminationSignals, &TerminationSignals::Received, &app, [&](int signalNumber) {
        host.Line(std::string("stopping on ") + (signalNumber == SIGINT ? "SIGINT" : "SIGTERM"));
        // An order in progress ends as a failure and is stored before its run returns; the quit
        // is queued behind that.
        scheduler.Shutdown();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });

    host.Line("headless on " + settingsPath.string() + ": " + std::to_string(table.UsedCount()) + " orders");
    scheduler.Start();
    const int code = QApplication::exec();
    host.Line("stopped");
    return code;
}

}  // namespace kiboro
