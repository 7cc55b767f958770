// The order view over the real QtWebEngine on local pages: the item form found when the page
// completed is the one submitted at the order second, whatever the page changes in between, or
// nothing is; a quantity field of any newer input type is filled; a page that keeps failing is
// asked for again only at the restart pace.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "browser/TestHttpServer.h"
#include "browser/webengine/QtOneShotTimer.h"
#include "browser/webengine/WebEnginePage.h"
#include "order/AutoOrderView.h"
#include "order/SecondWait.h"
#include "support/PageWait.h"

namespace kiboro {
namespace {

// The order second, reached at once; first the page's own script changes the page, as a page
// that inserts banners or swaps its forms does while the order waits.
class ChangingWait final : public order::SecondWait {
  public:
    explicit ChangingWait(QWebEnginePage& page) : Page_(page) {}
    QString pageScript;                  // runs in the page's own world; empty: the page stays as it is
    QEventLoop* endAfterStep = nullptr;  // quit once the step that waits has returned

    bool WaitUntil(std::int64_t, const order::LeadAction&) override {
        if (endAfterStep) QMetaObject::invokeMethod(endAfterStep, &QEventLoop::quit, Qt::QueuedConnection);
        if (!pageScript.isEmpty()) {
            QEventLoop loop;
            Page_.runJavaScript(pageScript, [&loop](const QVariant&) { loop.quit(); });
            loop.exec();
        }
        return !Aborted_;
    }
    void Abort() override { Aborted_ = true; }

  private:
    QWebEnginePage& Page_;
    bool Aborted_ = false;
};

struct RecordingWindow final : order::OrderWindow {
    std::vector<int> states;
    void PostOrderResult(core::OrderOutcome) override {}
    void OnPageState(order::OrderPage state) override { states.push_back(static_cast<int>(state)); }
};

class OrderViewOnARealPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Server_.Listen());
        Dir_ = std::filesystem::temp_directory_path() /
               ("kiboro-order-view-" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::create_directories(Dir_);
        core::Endpoints endpoints;
        // The basket is the test server itself; the page's other form posts to another host.
        const std::string origin = Server_.Url("").toStdString();
        endpoints.OrderStepHost = origin.substr(origin.find("//") + 2);
        View_ = std::make_unique<CAutoOrderView>(HandOver_, Page_, Wait_, Timer_,
                                                 OrderViewOptions{endpoints, Dir_ / "kiboro.log", &Window_});
        HandOver_.Order.ID = "10000001";
        HandOver_.Order.OrderCnt = 3;
    }
    void TearDown() override {
        View_.reset();
        std::filesystem::remove_all(Dir_);
    }

    // Starts the flow at the item page and returns once its step has run through the order second,
    // in an event loop of its own as the order window runs one.
    bool RunItemStep(const QByteArray& target) {
        QEventLoop loop;
        Wait_.endAfterStep = &loop;
        QTimer::singleShot(30000, &loop, [&loop] { loop.exit(1); });
        View_->StartFlow(Server_.Url(target).toStdString());
        const bool stepRan = loop.exec() == 0;
        Wait_.endAfterStep = nullptr;
        return stepRan;
    }

    bool WaitForBasketForm() {
        QSignalSpy arrived(&Server_, &test::TestHttpServer::requestReceived);
        while (!Server_.FindRequest("/basket")) {
            if (!arrived.wait(30000)) return false;
        }
        return true;
    }

    // Ends the run and loads one more page: a submission the step made would have reached the
    // server before that page does.
    void Settle() {
        View_->Stop();
        ASSERT_EQ(test::LoadPage(Page_, Server_.Url("/form.html").toStdString()).kind,
                  test::PageOutcome::Kind::Completed);
    }

    std::vector<const test::HttpRequest*> Posts() const {
        std::vector<const test::HttpRequest*> posts;
        for (const test::HttpRequest& request : Server_.Requests()) {
            if (request.method == "POST") posts.push_back(&request);
        }
        return posts;
    }

    std::string Log() const {
        std::ifstream in(Dir_ / "kiboro.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    core::OrderHandOver HandOver_;
    test::TestHttpServer Server_{QStringLiteral(KIBORO_FIXTURES "/pages")};
    browser::WebEnginePage Page_{{browser::kOrderViewUserAgent, true}};
    ChangingWait Wait_{*Page_.view()->page()};
    QtOneShotTimer Timer_;
    RecordingWindow Window_;
    std::filesystem::path Dir_;
    std::unique_ptr<CAutoOrderView> View_;
};

struct PageChange {
    const char* name;
    const char* script;
    bool submitted;
};

class PageChanges : public OrderViewOnARealPage, public ::testing::WithParamInterface<PageChange> {};

TEST_P(PageChanges, SubmitTheFormFoundOrNothing) {
    const PageChange& c = GetParam();
    Wait_.pageScript = QString::fromLatin1(c.script);
    ASSERT_TRUE(RunItemStep("/item-form.html"));
    if (c.submitted) {
        EXPECT_EQ(Window_.states, std::vector<int>{2});
        // The one submission went to the basket, or the form it went out as never arrives there.
        ASSERT_TRUE(WaitForBasketForm());
    } else {
        EXPECT_TRUE(Window_.states.empty()) << "the flow stays on the item page";
        EXPECT_NE(Log().find("page=1 not submitted"), std::string::npos) << Log();
        Settle();
    }

    const auto posts = Posts();
    ASSERT_EQ(posts.size(), c.submitted ? 1u : 0u);
    if (c.submitted) {
        EXPECT_EQ(posts[0]->target, "/basket");
        EXPECT_EQ(posts[0]->body, "item_id=10000001&units=3");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PageChanges,
    ::testing::Values(
        PageChange{"NothingChanged", "", true},
        PageChange{"ElementsInsertedBeforeTheForm",
                   "document.body.insertAdjacentHTML('afterbegin', '<div><p>new</p><form action=\"/ask\">"
                   "<input type=\"hidden\" name=\"item_id\" value=\"10000001\"><input type=\"submit\"></form>"
                   "</div>')",
                   true},
        PageChange{"ElementsRemovedBeforeTheForm",
                   "document.getElementById('banner').remove(); document.forms[0].remove()", true},
        PageChange{"FormReplacedByANewOne",
                   "var f = document.getElementById('order'); f.replaceWith(f.cloneNode(true))", false},
        PageChange{"FormRemoved", "document.getElementById('order').remove()", false}),
    [](const ::testing::TestParamInfo<PageChange>& info) { return std::string(info.param.name); });

class UnitsFieldTypes : public OrderViewOnARealPage, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnitsFieldTypes, OrderTheQuantity) {
    ASSERT_TRUE(RunItemStep(QByteArray("/item-form.html?type=") + GetParam()));
    ASSERT_TRUE(WaitForBasketForm());
    const test::HttpRequest* form = Server_.FindRequest("/basket");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->body, "item_id=10000001&units=3");
}

INSTANTIATE_TEST_SUITE_P(Rows, UnitsFieldTypes,
                         ::testing::Values("text", "number", "tel", "search", "email", "url", "no-such-type"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* p = info.param; *p; ++p) {
                                 if (*p != '-') name += *p;
                             }
                             return name;
                         });

TEST_F(OrderViewOnARealPage, PageThatKeepsFailingIsAskedForAtTheRestartPace) {
    // The order window would end such a run at its time limit; here the run ends after a while.
    constexpr int kRunMs = 2500;
    QEventLoop loop;
    QTimer::singleShot(kRunMs, &loop, &QEventLoop::quit);
    View_->StartFlow(Server_.Url("/missing").toStdString());
    loop.exec();
    View_->Stop();

    std::size_t loads = 0;
    for (const test::HttpRequest& request : Server_.Requests()) {
        if (request.target == "/missing") ++loads;
    }
    const auto pauseMs = static_cast<std::size_t>(CAutoOrderView::kRestartPause.count());
    EXPECT_GE(loads, 2u) << "the flow restarts after a navigation error";
    EXPECT_LE(loads, kRunMs / pauseMs + 2) << "restarted without a pause";
}

}  // namespace
}  // namespace kiboro
