#pragma once
// Desktop notifications of how each order ended: org.freedesktop.Notifications.Notify on the
// session bus, app name and icon "kiboro", the item's name as the title and the outcome as the
// body. The bus is connected and the call sent without waiting for either (DesktopBus), so no order
// waits for them. Where no notification service takes a notice (no session bus, no such service, no
// answer in time) the notice goes to the fallback instead, and the first such failure is reported
// once.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/AppSettings.h"
#include "core/OrderItem.h"
#include "core/OrderNotice.h"
#include "dialogs/DesktopBus.h"

namespace kiboro {

class OrderNotifier final : public QObject {
    Q_OBJECT
  public:
    using Fallback = std::function<void(const QString& title, const QString& body)>;

    // sessionBus: where the notification service is looked for; without one every notice goes to
    // fallback (which may be empty: then it is dropped).
    explicit OrderNotifier(DesktopBus sessionBus, Fallback fallback = {}, QObject* parent = nullptr);

    // Tells that the order of itemName (CP932) ended with outcome; submittedMs, when known, is when
    // its item form went out, in milliseconds after the order second.
    void Notify(const std::string& itemName, core::NoticeOutcome outcome, std::optional<double> submittedMs);

    // The scheduler's report of a due entry (SchedulerHost::OnOrderDue): tells, once per entry, that
    // it is not ordered because settings hold no account.
    void OrderDue(const core::OrderItem& entry, const core::AppSettings& settings);

    // Tells the problems the automatic check found for entry, as its Status now says them.
    void NotifyCheckProblem(const core::OrderItem& entry);

    // Tells, as critical, that the order of entry was left to the person in its window, and why
    // (reason: UTF-8).
    void NotifyHandedToPerson(const core::OrderItem& entry, const std::string& reason);

  signals:
    // The first notice no notification service took, and why; later ones are not reported.
    void Unavailable(const QString& reason);

  private:
    void Send(const QString& title, const QString& body, bool critical);
    void NotSent(const QString& title, const QString& body, const QString& reason);

    DesktopBus Bus_;
    Fallback Fallback_;
    bool Reported_ = false;
};

}  // namespace kiboro
