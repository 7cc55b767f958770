#include "dialogs/UpdateDialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "qt/QtText.h"

namespace kiboro {

namespace {

// The shell opens web pages only: a download address of another scheme is not followed.
void OpenDownloadPage(const std::string& address) {
    const QUrl url(ToQString(address));
    if (!url.isValid() ||
        (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
        return;
    }
    QDesktopServices::openUrl(url);  // a failure to open is not reported
}

}  // namespace

CUpdateDialog::CUpdateDialog(Setup setup, QWidget* parent) : QDialog(parent), Setup_(std::move(setup)) {
    setWindowTitle(QStringLiteral("アップデートの確認"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Status_ = new QLabel(QStringLiteral("アップデートの確認中・・・"), this);
    SetControlId(Status_, kStatusText);
    // The version file's text goes into this label: it is never read as markup.
    Status_->setTextFormat(Qt::PlainText);
    Status_->setMinimumWidth(220);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, kIdOk);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addStretch();
    left->addWidget(Status_);
    left->addStretch();
    layout->addLayout(left);
    layout->addWidget(ok, 0, Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    TimerId_ = startTimer(Setup_.firstTick);
}

CUpdateDialog::~CUpdateDialog() = default;

void CUpdateDialog::done(int result) {
    if (TimerId_ != 0) killTimer(TimerId_);
    TimerId_ = 0;
    Fetch_.request_stop();
    QDialog::done(result);
}

void CUpdateDialog::timerEvent(QTimerEvent* event) {
    if (event->timerId() != TimerId_) {
        QDialog::timerEvent(event);
        return;
    }
    killTimer(TimerId_);
    TimerId_ = 0;
    StartCheck();
}

void CUpdateDialog::StartCheck() {
    setCursor(Qt::WaitCursor);
    Fetch_ = std::jthread([this](const std::stop_token& stop) {
        core::Result<net::UpdateVerdict> result =
            net::CheckForUpdate(Setup_.versionFileUrl, Setup_.ownVersion, Setup_.fetch, stop);
        if (stop.stop_requested()) return;
        // Queued to the dialog's thread; the destructor joins this thread first, and a call still
        // queued then is dropped with the dialog.
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { ShowResult(result); }, Qt::QueuedConnection);
    });
}

void CUpdateDialog::ShowResult(const core::Result<net::UpdateVerdict>& result) {
    if (Fetch_.get_stop_token().stop_requested()) return;  // closed meanwhile
    unsetCursor();
    Status_->setText(ToQString(net::UpdateStatusText(result)));
    emit checked();
    if (!result || result->outcome != net::UpdateOutcome::Different) return;
    if (Ask(this, ToQString(net::kDownloadQuestion), ToQString(net::kDownloadQuestionCaption)) ==
        MessageButton::Yes) {
        OpenDownloadPage(Setup_.downloadPageUrl);
    }
    accept();
}

void RunUpdateDialog(QWidget* mainWindow, const core::Endpoints& endpoints) {
    CUpdateDialog dialog({endpoints.VersionFileUrl, endpoints.DownloadPageUrl}, mainWindow);
    dialog.exec();
}

}  // namespace kiboro
