#pragma once
// SIGINT and SIGTERM delivered on the Qt event loop: the handler only records the signal, and the
// event loop turns it into Received, where anything may be done. One implementation file per
// platform.

#include <QObject>
#include <memory>

#include "core/Error.h"

class QSocketNotifier;

namespace kiboro {

class TerminationSignals final : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the previous handlers back.
    ~TerminationSignals() override;

    // Takes over SIGINT and SIGTERM. One instance at a time.
    core::MaybeError Install();

  signals:
    void Received(int signalNumber);

  private:
    void Drain();

    QSocketNotifier* Notifier_ = nullptr;
    bool Installed_ = false;
};

}  // namespace kiboro
