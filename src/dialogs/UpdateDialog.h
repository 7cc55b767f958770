#pragma once
// The update-check dialog: one check per opening, a second after it opens. The version file is
// fetched on a thread of its own, so the window's thread goes on dispatching the scheduler's poll
// (an order that falls due meanwhile starts on time); the dialog shows the wait cursor until the
// result is shown. Closing the dialog stops the fetch.

#include <QDialog>
#include <chrono>
#include <string>
#include <thread>

#include "core/Endpoints.h"
#include "net/HttpGet.h"
#include "net/UpdateCheck.h"

class QLabel;

namespace kiboro {

class CUpdateDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kStatusText = 1014;

    struct Setup {
        std::string versionFileUrl;
        std::string downloadPageUrl;  // opened in the user's browser when it is an http or https address
        std::string ownVersion = net::GetFileVersion();
        net::HttpGetOptions fetch = {};
        std::chrono::milliseconds firstTick{1000};
    };

    explicit CUpdateDialog(Setup setup, QWidget* parent = nullptr);
    // Stops a fetch still running and waits for its thread, which a stop ends at once.
    ~CUpdateDialog() override;

    // Ending the dialog before the first tick ends it without a check; ending it during the check
    // stops the fetch, and no result is shown.
    void done(int result) override;

  signals:
    // The check has run and its sentence is shown; the question, when there is one, follows.
    void checked();

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    void StartCheck();
    // Back on the window's thread with the fetch's result.
    void ShowResult(const core::Result<net::UpdateVerdict>& result);

    Setup Setup_;
    QLabel* Status_;
    int TimerId_ = 0;
    // Last, so that it is stopped and joined before anything it posts to is destroyed.
    std::jthread Fetch_;
};

// The main window's side of the update command: runs the dialog against the endpoints' version file
// and download page.
void RunUpdateDialog(QWidget* mainWindow, const core::Endpoints& endpoints);

}  // namespace kiboro
