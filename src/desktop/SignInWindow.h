#pragma once
// The sign-in window ("マーケットにログイン"): today's login in a visible browser on the signed-in
// profile. kiboro fills what it can (the member ID, the password, the steps' controls); what it
// cannot (an e-mailed code, a passkey, a puzzle) is left to the person at the window. It closes by
// itself once the basket application greets the member.

#include <QDialog>
#include <memory>

#include "core/Endpoints.h"
#include "order/AccountSignIn.h"

class QLabel;
class QWebEngineProfile;

namespace kiboro {

namespace browser {
class WebEnginePage;
}
namespace order {
class StoppablePage;
}

class SignInWindow final : public QDialog {
    Q_OBJECT

  public:
    // How long a person may take over a step kiboro cannot take.
    static constexpr int kPersonLimitMs = 10 * 60 * 1000;

    SignInWindow(QWebEngineProfile* profile, core::Endpoints endpoints, order::SignInAccount account,
                 QWidget* parent = nullptr);
    ~SignInWindow() override;

    // Shows the window and signs in; returns once signed in (the window closed), once the person
    // closed the window, or once the sign-in ended otherwise, which the window then says above the
    // page and stays open. The event loop runs meanwhile.
    order::SignInOutcome Run();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    core::Endpoints Endpoints_;
    order::SignInAccount Account_;
    QLabel* Notice_ = nullptr;
    std::unique_ptr<browser::WebEnginePage> Page_;
    std::unique_ptr<order::StoppablePage> Stoppable_;
};

}  // namespace kiboro
