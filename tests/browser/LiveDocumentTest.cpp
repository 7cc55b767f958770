// The live document's verbs on the real engine: elements found by a table query as the page's
// script draws them, pressed and typed into as a person would, and the routes a script application
// moves to without a load.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <memory>

#include "TestHttpServer.h"
#include "browser/webengine/WebEnginePage.h"
#include "support/PageWait.h"
#include "text/Cp932.h"

namespace kiboro::browser {
namespace {

using test::LoadPage;
using test::PageOutcome;

std::string PageUrl(const char* query = "") {
    return QUrl::fromLocalFile(QStringLiteral(KIBORO_FIXTURES "/pages/live.html")).toString().toStdString() +
           query;
}

std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

WebEnginePageOptions WithView() {
    WebEnginePageOptions options;
    options.withView = true;
    return options;
}

WebEnginePageOptions OffScreen() {
    WebEnginePageOptions options;
    options.showOffScreen = true;
    return options;
}

// What the page's own script heard (window.heard), read in the page's own world.
std::string Heard(WebEnginePage& page) {
    QEventLoop loop;
    QString heard;
    page.view()->page()->runJavaScript(QStringLiteral("window.heard.join('|')"), [&](const QVariant& value) {
        heard = value.toString();
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return heard.toStdString();
}

const ElementQuery kNext{"[role=button]", Sjis("次へ"), TextMatch::Exact};
const ElementQuery kUser{"input[name=username]", "", TextMatch::Any};

// An order window as it waits hidden: a window that holds the page's view, shown but never mapped.
struct HiddenWindow {
    QWidget window;
    WebEnginePage page{WithView()};
    HiddenWindow() {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(page.view());
        window.resize(800, 600);
        window.show();
    }
};

TEST(LiveDocumentTest, PressAndTypingReachAHiddenWindowsPageAsTrustedInput) {
    HiddenWindow hidden;
    WebEnginePage& page = hidden.page;
    ASSERT_EQ(LoadPage(page, PageUrl()).kind, PageOutcome::Kind::Completed);

    // Drawn 100 ms after load: the wait sees it appear.
    const std::optional<FoundElement> user = page.WaitForElement({kUser}, 10000);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->element.tagName, "INPUT");
    EXPECT_EQ(user->element.url, PageUrl());
    ASSERT_TRUE(page.Type(user->element, Sjis("ab楽天")));

    const std::optional<FoundElement> next = page.WaitForElement({kNext}, 10000);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->element.tagName, "DIV") << "the control itself, not the 0x0 one of a closed dialog";
    EXPECT_EQ(next->element.text, Sjis("次へ"));
    ASSERT_TRUE(page.Press(next->element));

    // Every event trusted (the page would note "untrusted"); a character beyond the keyboard's
    // comes as a key the page cannot name, and its input event carries it.
    EXPECT_EQ(Heard(page),
              "keydown a|input a|keydown b|input ab|keydown Unidentified|input ab楽|keydown Unidentified|"
              "input ab楽天|pointerdown|mousedown|pointerup|mouseup|click");

    // Far below the fold: scrolled into view before the press.
    const std::optional<FoundElement> far =
        page.WaitForElement({{"[role=button]", Sjis("ずっと下"), TextMatch::Exact}}, 10000);
    ASSERT_TRUE(far);
    ASSERT_TRUE(page.Press(far->element));
    EXPECT_NE(Heard(page).find("|click|click"), std::string::npos) << Heard(page);
}

TEST(LiveDocumentTest, TypingReplacesWhatTheFieldHoldsAsAPersonTypingOverASelection) {
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    const std::optional<FoundElement> user = page.WaitForElement({kUser}, 10000);
    ASSERT_TRUE(user);
    ASSERT_TRUE(page.Type(user->element, "12"));
    ASSERT_TRUE(page.Type(user->element, "3"));
    ASSERT_TRUE(page.Type(user->element, ""));
    ASSERT_TRUE(page.Type(user->element, "")) << "nothing to type into an empty field";
    EXPECT_EQ(Heard(page), "keydown 1|input 1|keydown 2|input 12|keydown 3|input 3|keydown Backspace|input ");
}

TEST(LiveDocumentTest, TypingThatTheFieldDidNotAllTakeIsNoTyping) {
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0&advance")).kind, PageOutcome::Kind::Completed);
    const std::optional<FoundElement> user = page.WaitForElement({kUser}, 10000);
    ASSERT_TRUE(user);
    // The page saw every key, but the last two went to the field the focus moved on to.
    EXPECT_FALSE(page.Type(user->element, "abcd"));
    EXPECT_EQ(Heard(page), "keydown a|input a|keydown b|input ab");
    EXPECT_TRUE(page.Type(user->element, "cd"));
}

TEST(LiveDocumentTest, KeysTypedBeforeANewPageFirstPaintsReachIt) {
    test::TestHttpServer server{QStringLiteral(KIBORO_FIXTURES "/pages")};
    ASSERT_TRUE(server.Listen());
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    // Another site: a renderer of its own, whose first frame comes after the field is there.
    page.Navigate(server.Url("/bare.html").toStdString());
    const std::optional<FoundElement> field =
        page.WaitForElement({{"input[name=bare]", "", TextMatch::Any}}, 10000);
    ASSERT_TRUE(field);
    ASSERT_TRUE(page.Type(field->element, "ab"));
    EXPECT_EQ(Heard(page), "input a|input ab");
}

TEST(LiveDocumentTest, ChoosingAnOptionGoesThereWithTheArrowKeysPastDisabledOnes) {
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    const std::optional<FoundElement> select =
        page.WaitForElement({{"select[name=wrapping]", "", TextMatch::Any}}, 10000);
    ASSERT_TRUE(select);
    ASSERT_TRUE(page.Choose(select->element, Sjis("あり")));
    ASSERT_TRUE(page.Choose(select->element, Sjis("な し")));
    ASSERT_TRUE(page.Choose(select->element, Sjis("なし"))) << "already chosen: nothing to press";
    EXPECT_FALSE(page.Choose(select->element, Sjis("在庫切れ"))) << "a disabled option cannot be chosen";
    EXPECT_FALSE(page.Choose(select->element, Sjis("特大"))) << "nor one the select does not have";
    EXPECT_EQ(Heard(page), "change なし|change あり|change なし");
}

TEST(LiveDocumentTest, AViewNeverShownTakesNoInputAndThePageHearsNothing) {
    WebEnginePage page{WithView()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    const std::optional<FoundElement> user = page.WaitForElement({kUser}, 10000);
    const std::optional<FoundElement> next = page.WaitForElement({kNext}, 10000);
    ASSERT_TRUE(user && next);
    EXPECT_FALSE(page.Type(user->element, "abc"));
    EXPECT_FALSE(page.Press(next->element));
    EXPECT_EQ(Heard(page), "");
}

TEST(LiveDocumentTest, APageShownOffScreenTakesTrustedInputWithoutAWindow) {
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    const std::optional<FoundElement> next = page.WaitForElement({kNext}, 10000);
    ASSERT_TRUE(next);
    ASSERT_TRUE(page.Press(next->element));
    EXPECT_EQ(Heard(page), "pointerdown|mousedown|pointerup|mouseup|click");
}

TEST(LiveDocumentTest, QueriesFindTheDrawnElementOfTheirTextAndNothingElse) {
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    ASSERT_TRUE(page.WaitForElement({kUser}, 10000));

    struct Case {
        const char* name;
        ElementQuery query;
        const char* tagName;  // nullptr: nothing found
    };
    const Case cases[] = {
        {"exact text, white space aside", {"[role=button]", Sjis("次 へ"), TextMatch::Exact}, "DIV"},
        {"the text's own element, not its container", {"div", Sjis("次へ"), TextMatch::Exact}, "DIV"},
        {"contained text", {"span", Sjis("次"), TextMatch::Contains}, "SPAN"},
        {"text at the end", {"[role=button]", Sjis("と下"), TextMatch::EndsWith}, "DIV"},
        {"a text not on the page", {"[role=button]", Sjis("ログイン"), TextMatch::Exact}, nullptr},
        {"an alert holding only white space is empty", {"[role=alert]", "", TextMatch::NonEmpty}, nullptr},
        {"a query the browser cannot read", {"[role=", "", TextMatch::Any}, nullptr},
        {"a button of full size inside a closed dialog's clipping box of no size",
         {"button", Sjis("確定する"), TextMatch::Exact},
         nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<FoundElement> found = page.WaitForElement({c.query}, 0);
        if (!c.tagName) {
            EXPECT_FALSE(found) << c.name;
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->element.tagName, c.tagName) << c.name;
    }

    // Of several queries, the first that finds something, by its index.
    const std::optional<FoundElement> either =
        page.WaitForElement({{"#verification_code", "", TextMatch::Any}, kNext}, 0);
    ASSERT_TRUE(either);
    EXPECT_EQ(either->query, 1u);
}

TEST(LiveDocumentTest, AnElementOfADocumentLeftCannotBePressed) {
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    const std::optional<FoundElement> old = page.WaitForElement({kNext}, 10000);
    ASSERT_TRUE(old);
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0&again")).kind, PageOutcome::Kind::Completed);
    const std::optional<FoundElement> fresh = page.WaitForElement({kNext}, 10000);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->element.handle, old->element.handle);
    EXPECT_FALSE(page.Press(old->element));
    EXPECT_EQ(Heard(page), "");
}

// Records the listener's events.
struct Routes final : PageListener {
    std::vector<std::string> completions;
    std::vector<std::string> routes;
    void OnDocumentComplete(const std::string& url) override { completions.push_back(url); }
    void OnNavigateError(const std::string&, int) override {}
    void OnRouteChange(const std::string& url) override { routes.push_back(url); }
};

TEST(LiveDocumentTest, ARouteChangeWithoutALoadIsToldAndALoadIsNot) {
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    Routes routes;
    page.SetListener(&routes);
    const std::optional<FoundElement> next = page.WaitForElement({kNext}, 10000);
    ASSERT_TRUE(next);
    ASSERT_TRUE(page.Press(next->element));  // its click moves the application to another route
    const std::string moved = PageUrl("?draw=0#/sign_in/password");
    QEventLoop loop;
    for (int i = 0; i < 100 && routes.routes.empty(); ++i) {
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_EQ(routes.routes, std::vector<std::string>{moved});
    EXPECT_EQ(page.Address(), moved);
    EXPECT_TRUE(routes.completions.empty());

    routes.routes.clear();
    page.Navigate(PageUrl("?draw=0&other"));
    for (int i = 0; i < 200 && routes.completions.empty(); ++i) {
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_EQ(routes.completions.size(), 1u);
    EXPECT_TRUE(routes.routes.empty()) << "a load is no route change";
    page.SetListener(nullptr);
}

// Tells the script dialogs.
struct Dialogs final : PageListener {
    std::vector<std::string> texts;
    void OnDocumentComplete(const std::string&) override {}
    void OnNavigateError(const std::string&, int) override {}
    void OnScriptDialog(const std::string& text) override { texts.push_back(text); }
};

TEST(LiveDocumentTest, AScriptDialogIsToldAndEndsAWaitForElements) {
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0&alert=1000")).kind, PageOutcome::Kind::Completed);
    Dialogs dialogs;
    page.SetListener(&dialogs);
    // A wait that nothing but the dialog can end.
    EXPECT_FALSE(page.WaitForElement({{"#never", "", TextMatch::Any}}, 600000));
    EXPECT_EQ(dialogs.texts, std::vector<std::string>{Sjis("ただいまアクセスが集中しております")});
    page.SetListener(nullptr);
}

TEST(LiveDocumentTest, AWaitForAnElementThatNeverComesEndsAtItsLimit) {
    WebEnginePage page;
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    EXPECT_FALSE(page.WaitForElement({{"#password_current", "", TextMatch::Any}}, 300));
}

TEST(LiveDocumentTest, AWaitGoesOnIntoTheNextDocument) {
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=600000")).kind, PageOutcome::Kind::Completed);
    page.Navigate(PageUrl("?draw=300&next"));
    const std::optional<FoundElement> found = page.WaitForElement({kUser}, 10000);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->element.url, PageUrl("?draw=300&next"));

    // Watched from the next document's creation on: what it shows only while it loads is seen too.
    page.Navigate(PageUrl("?draw=600000&flash"));
    const std::optional<FoundElement> flash =
        page.WaitForElement({{"[role=status]", "loading", TextMatch::Exact}}, 10000);
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->element.url, PageUrl("?draw=600000&flash"));

    // The page being left is not looked in, though it still shows what is waited for.
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    page.Navigate(PageUrl("?draw=300&again"));
    const std::optional<FoundElement> again = page.WaitForElement({kUser}, 10000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->element.url, PageUrl("?draw=300&again"));
}

}  // namespace
}  // namespace kiboro::browser
