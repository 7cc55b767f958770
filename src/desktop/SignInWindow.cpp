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

SignInWindow::SignInWindow(QWebEngineProfile* profile, Endpoints endpoints, order::SignInAccount account,
                           QWidget* parent)
    : QDialog(parent),
      endpoints_(std::move(endpoints)),
      account_(std::move(account)),
      page_(std::make_unique<browser::WebEnginePage>(VisibleOn(profile))),
      stoppable_(std::make_unique<order::StoppablePage>(*page_)) {
    setWindowTitle(U("マーケットにログイン"));
    auto* layout = new QVBoxLayout(this);
    notice_ =
        new QLabel(U("ログインしています。コードの入力などが求められたら、この画面で続けてください。"), this);
    notice_->setWordWrap(true);
    layout->addWidget(notice_);
    layout->addWidget(page_->view(), 1);
    resize(900, 760);
}

SignInWindow::~SignInWindow() {
    stoppable_.reset();
    page_.reset();
}

order::SignInOutcome SignInWindow::Run() {
    show();
    order::SignInOptions options;
    options.personLimitMs = kPersonLimitMs;
    order::SignInOutcome outcome = order::SignIn(*stoppable_, endpoints_, account_, options);
    if (outcome.status == order::SignInStatus::SignedIn) {
        close();
    } else if (isVisible()) {
        notice_->setText(QString::fromStdString(order::DescribeSignIn(outcome)));
    }
    return outcome;
}

void SignInWindow::closeEvent(QCloseEvent* event) {
    // The sign-in still running ends at its next step, and the wait it is in ends now.
    stoppable_->Stop();
    page_->AbandonActions();
    QDialog::closeEvent(event);
}

}  // namespace kiboro
