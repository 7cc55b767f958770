#include "dialogs/UpdateDialog.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QUrl>
#include <atomic>

#include "DialogTestSupport.h"
#include "dialogs/ControlId.h"
#include "dialogs/MessageBox.h"
#include "net/NetTestSupport.h"

namespace kiboro {
namespace {

// Takes the place of the user's web browser.
class UrlRecorder : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;

  public slots:
    void Open(const QUrl& url) { opened << url; }
};

const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")};

class UpdateDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.server().Get("/kiboro/version.txt", [this](const httplib::Request&, httplib::Response& res) {
            ++requests_;
            res.set_content(versionFile_, "text/plain");
        });
        server_.Start();
        for (const QString& scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, &browser_, "Open");
        TakeAnsweredMessages();
    }
    void TearDown() override {
        for (const QString& scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }

    CUpdateDialog::Setup Setup(const std::string& target = "/kiboro/version.txt") const {
        return {server_.Url(target), "http://download.localhost/kiboro/", "0.9.0.1",
                net::HttpGetOptions{std::chrono::milliseconds(2000), 10}, std::chrono::milliseconds(0)};
    }

    static QString Status(const CUpdateDialog& dialog) {
        return FindControl<QLabel>(&dialog, CUpdateDialog::kStatusText)->text();
    }

    net::testing::LoopbackServer server_;
    std::string versionFile_ = "0.9.0.1";
    std::atomic<int> requests_{0};
    UrlRecorder browser_;
};

TEST_F(UpdateDialogTest, OpensCheckingAndShowsTheResult) {
    CUpdateDialog dialog(Setup());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("アップデートの確認"));
    EXPECT_EQ(Status(dialog), QStringLiteral("アップデートの確認中・・・"));
    QSignalSpy checked(&dialog, &CUpdateDialog::checked);
    dialog.show();
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_EQ(Status(dialog), QStringLiteral("最新のバージョンです。"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(TakeAnsweredMessages().empty());
    EXPECT_EQ(requests_.load(), 1);
}

TEST_F(UpdateDialogTest, MissingVersionFileTellsNoInformationAndAsksNothing) {
    CUpdateDialog dialog(Setup("/missing.txt"));
    QSignalSpy checked(&dialog, &CUpdateDialog::checked);
    dialog.show();
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_EQ(Status(dialog), QStringLiteral("情報を取得できませんでした。"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(TakeAnsweredMessages().empty());
}

struct AnswerCase {
    const char* name;
    MessageButton answer;
    const char* downloadPage;
    const char* opened;  // empty: nothing is opened
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class UpdateQuestionTest : public UpdateDialogTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(UpdateQuestionTest, DifferentVersionAsksThenCloses) {
    const AnswerCase& c = GetParam();
    versionFile_ = "0.9.0.1\r\n";  // a line break makes it another version
    CUpdateDialog::Setup setup = Setup();
    setup.downloadPageUrl = c.downloadPage;
    CUpdateDialog dialog(setup);
    QSignalSpy finished(&dialog, &QDialog::finished);
    SetNextAnswer(c.answer);
    dialog.show();
    ASSERT_TRUE(finished.wait(10000));

    EXPECT_EQ(Status(dialog), QStringLiteral("最新のバージョンは0.9.0.1\r\nです。"));
    const std::vector<AnsweredMessage> asked = TakeAnsweredMessages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].question);
    EXPECT_EQ(asked[0].text,
              QStringLiteral("新しいバージョンがダウンロードできます。\r\nダウンロードページを開きますか？"));
    EXPECT_EQ(asked[0].caption, QStringLiteral("確認"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    if (std::string(c.opened).empty()) {
        EXPECT_TRUE(browser_.opened.isEmpty());
    } else {
        ASSERT_EQ(browser_.opened.size(), 1);
        EXPECT_EQ(browser_.opened[0], QUrl(QString::fromUtf8(c.opened)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateQuestionTest,
    ::testing::Values(AnswerCase{"NoOpensNothing", MessageButton::No, "http://download.localhost/kiboro/",
                                 ""},
                      AnswerCase{"YesOpensTheDownloadPage", MessageButton::Yes,
                                 "http://download.localhost/kiboro/", "http://download.localhost/kiboro/"},
                      AnswerCase{"YesOpensHttpsToo", MessageButton::Yes, "https://download.localhost/",
                                 "https://download.localhost/"},
                      AnswerCase{"YesNeverOpensALocalFile", MessageButton::Yes, "file:///etc/passwd", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateDialogTest, OlderVersionAlsoAsks) {
    versionFile_ = "0.8.0.0";
    CUpdateDialog dialog(Setup());
    QSignalSpy finished(&dialog, &QDialog::finished);
    SetNextAnswer(MessageButton::No);
    dialog.show();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(Status(dialog), QStringLiteral("最新のバージョンは0.8.0.0です。"));
    EXPECT_EQ(TakeAnsweredMessages().size(), 1u);
}

TEST_F(UpdateDialogTest, VersionTextIsNeverReadAsMarkup) {
    versionFile_ = "<b>1.0</b>";
    CUpdateDialog dialog(Setup());
    QSignalSpy finished(&dialog, &QDialog::finished);
    SetNextAnswer(MessageButton::No);
    dialog.show();
    ASSERT_TRUE(finished.wait(10000));
    const QLabel* status = FindControl<QLabel>(&dialog, CUpdateDialog::kStatusText);
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_EQ(status->text(), QStringLiteral("最新のバージョンは<b>1.0</b>です。"));
    TakeAnsweredMessages();
}

TEST_F(UpdateDialogTest, ClosedBeforeTheFirstTickNeverChecks) {
    CUpdateDialog dialog(Setup());
    QSignalSpy checked(&dialog, &CUpdateDialog::checked);
    dialog.show();
    dialog.reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(checked.count(), 0);
    EXPECT_EQ(requests_.load(), 0);
    EXPECT_EQ(Status(dialog), QStringLiteral("アップデートの確認中・・・"));
}

TEST_F(UpdateDialogTest, RunUpdateDialogChecksTheEndpointsVersionFile) {
    versionFile_ = "99.0.0.0";
    Endpoints endpoints;
    endpoints.VersionFileUrl = server_.Url("/kiboro/version.txt");
    endpoints.DownloadPageUrl = "http://download.localhost/kiboro/";
    QWidget window;
    SetNextAnswer(MessageButton::Yes);
    RunUpdateDialog(&window, endpoints);  // returns once the question closed the dialog
    EXPECT_EQ(requests_.load(), 1);
    ASSERT_EQ(browser_.opened.size(), 1);
    EXPECT_EQ(browser_.opened[0], QUrl(QStringLiteral("http://download.localhost/kiboro/")));
    EXPECT_EQ(TakeAnsweredMessages().size(), 1u);
}

}  // namespace
}  // namespace kiboro

#include "UpdateDialogTest.moc"
