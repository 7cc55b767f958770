#include "desktop/SignInWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "browser/webengine/WebEnginePage.h"
#include "order/StoppablePage.h"

namespace kiboro {

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

browser::WebEnginePageOptions VisibleOn(QWebEngineProfile* profile) {
    browser::WebEnginePageOptions options;
    options.profile = profile;
    options.withView = true;
    options.loadImages = true;  // a person reads this page, puzzles and all
    return options;
}

}  // namespace

SignInWindow::SignInWindow(QWebEngineProfile* profile, core::Endpoints endpoints,
                           order::SignInAccount account, QWidget* parent)
    : QDialog(parent),
      Endpoints_(std::move(endpoints)),
      Account_(std::move(account)),
      Page_(std::make_unique<browser::WebEnginePage>(VisibleOn(profile))),
      Stoppable_(std::make_unique<order::StoppablePage>(*Page_)) {
    setWindowTitle(U("マーケットにログイン"));
    auto* layout = new QVBoxLayout(this);
    Notice_ =
        new QLabel(U("ログインしています。コードの入力などが求められたら、この画面で続けてください。"), this);
    Notice_->setWordWrap(true);
    layout->addWidget(Notice_);
    layout->addWidget(Page_->view(), 1);
    resize(900, 760);
}

SignInWindow::~SignInWindow() {
    Stoppable_.reset();
    Page_.reset();
}

order::SignInOutcome SignInWindow::Run() {
    show();
    order::SignInOptions options;
    options.personLimitMs = kPersonLimitMs;
    order::SignInOutcome outcome = order::SignIn(*Stoppable_, Endpoints_, Account_, options);
    if (outcome.status == order::SignInStatus::SignedIn) {
        close();
    } else if (isVisible()) {
        Notice_->setText(QString::fromStdString(order::DescribeSignIn(outcome)));
    }
    return outcome;
}

void SignInWindow::closeEvent(QCloseEvent* event) {
    // The sign-in still running ends at its next step, and the wait it is in ends now.
    Stoppable_->Stop();
    Page_->AbandonActions();
    QDialog::closeEvent(event);
}

}  // namespace kiboro
