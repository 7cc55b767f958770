#pragma once
// The update-check dialog: one check per opening, a second after it opens. While the version file
// is fetched the whole application waits (at most the fetch's single waits) under the wait cursor.

#include <QDialog>
#include <chrono>
#include <string>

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

    // Ending the dialog before the first tick ends it without a check.
    void done(int result) override;

  signals:
    // The check has run and its sentence is shown; the question, when there is one, follows.
    void checked();

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    void RunCheck();

    Setup setup_;
    QLabel* status_;
    int timerId_ = 0;
};

// The main window's side of the update command: runs the dialog against the endpoints' version file
// and download page.
void RunUpdateDialog(QWidget* mainWindow, const Endpoints& endpoints);

}  // namespace kiboro
