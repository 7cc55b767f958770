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
#include <algorithm>
#include <memory>
#include <vector>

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

// The string script gives in the page's own world.
std::string InPage(WebEnginePage& page, const QString& script) {
    QEventLoop loop;
    QString result;
    page.view()->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value.toString();
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return result.toStdString();
}

// What the page's own script heard (window.heard).
std::string Heard(WebEnginePage& page) { return InPage(page, QStringLiteral("window.heard.join('|')")); }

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
    ASSERT_EQ(page.Press(next->element), PressOutcome::Landed);

    // Every event trusted (the page would note "untrusted"); a character beyond the keyboard's
    // comes as a key the page cannot name, and its input event carries it.
    EXPECT_EQ(Heard(page),
              "keydown a|input a|keydown b|input ab|keydown Unidentified|input ab楽|keydown Unidentified|"
              "input ab楽天|pointerdown|mousedown|pointerup|mouseup|click");

    // Far below the fold: scrolled into view before the press.
    const std::optional<FoundElement> far =
        page.WaitForElement({{"[role=button]", Sjis("ずっと下"), TextMatch::Exact}}, 10000);
    ASSERT_TRUE(far);
    ASSERT_EQ(page.Press(far->element), PressOutcome::Landed);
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
    EXPECT_EQ(page.Press(next->element), PressOutcome::NotSent);
    EXPECT_EQ(Heard(page), "");
}

TEST(LiveDocumentTest, APageShownOffScreenTakesTrustedInputWithoutAWindow) {
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, PageUrl("?draw=0")).kind, PageOutcome::Kind::Completed);
    const std::optional<FoundElement> next = page.WaitForElement({kNext}, 10000);
    ASSERT_TRUE(next);
    ASSERT_EQ(page.Press(next->element), PressOutcome::Landed);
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
    EXPECT_EQ(page.Press(old->element), PressOutcome::NotSent);
    EXPECT_EQ(Heard(page), "");
}

std::string PartsUrl() {
    return QUrl::fromLocalFile(QStringLiteral(KIBORO_FIXTURES "/pages/parts.html")).toString().toStdString();
}

const ElementQuery kAdd{"button", Sjis("追加"), TextMatch::Exact};

// The parts page loaded in page, and the live element of its part of that label; nullopt when either
// did not come.
std::optional<FoundElement> LoadParts(WebEnginePage& page, const std::string& label) {
    if (LoadPage(page, PartsUrl()).kind != PageOutcome::Kind::Completed) return std::nullopt;
    return page.WaitForElement({{"section[aria-label=" + label + "]", "", TextMatch::Any}}, 10000);
}

std::vector<std::string> ValuesOf(const std::vector<LiveElement>& elements) {
    std::vector<std::string> values;
    for (const LiveElement& element : elements) values.push_back(element.value);
    return values;
}

TEST(LiveDocumentTest, AQueryWithinAnElementTellsPartsHoldingTheSameWordsApart) {
    WebEnginePage page{OffScreen()};
    const std::optional<FoundElement> shopB = LoadParts(page, "shop-b");
    ASSERT_TRUE(shopB);
    ElementQuery addInB = kAdd;
    addInB.within = shopB->element.handle;

    const std::optional<FoundElement> first = page.WaitForElement({kAdd}, 0);
    const std::optional<FoundElement> inB = page.WaitForElement({addInB}, 0);
    ASSERT_TRUE(first && inB);
    EXPECT_EQ(first->element.value, "a-add");
    EXPECT_EQ(inB->element.value, "b-add");

    // Its part taken away by its own control: a look within it finds nothing.
    const std::optional<FoundElement> remove =
        page.WaitForElement({{"button", Sjis("削除"), TextMatch::Exact, shopB->element.handle}}, 0);
    ASSERT_TRUE(remove);
    EXPECT_EQ(page.Press(remove->element), PressOutcome::Landed);
    EXPECT_FALSE(page.WaitForElement({addInB}, 0));
    EXPECT_TRUE(page.FindAll(addInB).empty());
    EXPECT_EQ(page.WaitForElement({kAdd}, 0)->element.value, "a-add");
}

TEST(LiveDocumentTest, FindAllGivesEveryDrawnMatchInDocumentOrderEachUnderAHandleOfItsOwn) {
    WebEnginePage page{OffScreen()};
    const std::optional<FoundElement> shopA = LoadParts(page, "shop-a");
    ASSERT_TRUE(shopA);

    // Not the button of full size inside the closed dialog's clipping box of no size.
    const std::vector<LiveElement> adds = page.FindAll(kAdd);
    EXPECT_EQ(ValuesOf(adds), (std::vector<std::string>{"a-add", "b-add"}));
    const std::vector<LiveElement> inA = page.FindAll({"button", "", TextMatch::Any, shopA->element.handle});
    EXPECT_EQ(ValuesOf(inA), (std::vector<std::string>{"a-add", "a-remove"}));
    EXPECT_EQ(ValuesOf(page.FindAll({"section, button", Sjis("追加"), TextMatch::Contains})),
              (std::vector<std::string>{"a-add", "b-add"}))
        << "the words' own elements, not the parts around them";

    std::vector<std::uint64_t> handles{shopA->element.handle};
    for (const auto* found : {&adds, &inA}) {
        for (const LiveElement& element : *found) handles.push_back(element.handle);
    }
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end()) << "a handle given twice";

    // Each registered under its own handle: the second is pressed, not the first.
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(page.Press(adds[1]), PressOutcome::Landed);
    EXPECT_EQ(Heard(page), "pointerdown b-add|mousedown b-add|pointerup b-add|mouseup b-add|click b-add");

    // The page being left is not looked in, though it still shows.
    page.Navigate(PageUrl("?draw=0"));
    EXPECT_TRUE(page.FindAll(kAdd).empty());
}

TEST(LiveDocumentTest, APartIsFoundByWhatItHoldsAndWhatStoodBeforeAnswersNothing) {
    WebEnginePage page{OffScreen()};
    ASSERT_TRUE(LoadParts(page, "shop-a"));

    // The innermost parts that hold a drawn 追加: the two sections, not the closed dialog's box, nor
    // the body around them.
    const ElementQuery part{"body *", "", TextMatch::Any, 0, {{"button", Sjis("追加"), TextMatch::Exact}}};
    const std::vector<LiveElement> parts = page.FindAll(part);
    ASSERT_EQ(parts.size(), 2u);
    ElementQuery addInSecond = kAdd;
    addInSecond.within = parts[1].handle;
    EXPECT_EQ(page.WaitForElement({addInSecond}, 0)->element.value, "b-add");

    // What a look found before, its text unchanged, is passed over.
    const std::optional<FoundElement> first = page.WaitForElement({kAdd}, 0);
    ASSERT_TRUE(first);
    ElementQuery fresh = kAdd;
    fresh.except = {first->element.handle};
    EXPECT_EQ(page.WaitForElement({fresh}, 0)->element.value, "b-add");
}

TEST(LiveDocumentTest, APressIsToldByWhatThePageHeardOfIt) {
    struct Case {
        const char* name;
        const char* css;
        PressOutcome outcome;
        const char* heard;
    };
    const Case cases[] = {
        // The engine sends a disabled control the pointer's events, and no mouse event, no click.
        {"a disabled button", "#disabled", PressOutcome::Unknown, "pointerdown disabled|pointerup disabled"},
        // It sends no mouse event after a cancelled pointerdown, but the pointerup and the click.
        {"a control that cancels pointerdown", "#cancelling", PressOutcome::Landed,
         "pointerdown cancelling|pointerup cancelling|click cancelling"},
        {"a control something is drawn over", "#covered", PressOutcome::NotSent,
         "pointerdown cover|mousedown cover|pointerup cover|mouseup cover|click cover"},
    };
    for (const Case& c : cases) {
        WebEnginePage page{OffScreen()};
        ASSERT_EQ(LoadPage(page, PartsUrl()).kind, PageOutcome::Kind::Completed) << c.name;
        const std::optional<FoundElement> control = page.WaitForElement({{c.css, "", TextMatch::Any}}, 10000);
        ASSERT_TRUE(control) << c.name;
        EXPECT_EQ(page.Press(control->element), c.outcome) << c.name;
        EXPECT_EQ(Heard(page), c.heard) << c.name;
    }
}

// Two sites on the loopback address, each an origin of its own.
struct TwoOrigins {
    test::TestHttpServer login{QStringLiteral(KIBORO_FIXTURES "/pages")};
    test::TestHttpServer other{QStringLiteral(KIBORO_FIXTURES "/pages")};
    bool Listen() { return login.Listen() && other.Listen(); }
    std::string LoginOrigin() const { return login.Url("").toStdString(); }
};

TEST(LiveDocumentTest, KeysBoundToAnOriginGoOnlyToAFieldOfThatOriginThatHoldsTheFocus) {
    TwoOrigins sites;
    ASSERT_TRUE(sites.Listen());
    struct Case {
        const char* name;
        const test::TestHttpServer& site;
        bool typed;
        const char* heard;
    };
    const Case cases[] = {
        {"the origin's own field", sites.login, true, "input a|input ab"},
        {"a field of another origin", sites.other, false, ""},
    };
    for (const Case& c : cases) {
        WebEnginePage page{OffScreen()};
        ASSERT_EQ(LoadPage(page, c.site.Url("/bare.html").toStdString()).kind, PageOutcome::Kind::Completed);
        const std::optional<FoundElement> field =
            page.WaitForElement({{"input[name=bare]", "", TextMatch::Any}}, 10000);
        ASSERT_TRUE(field) << c.name;
        EXPECT_EQ(page.Type(field->element, "ab", sites.LoginOrigin()), c.typed) << c.name;
        EXPECT_EQ(Heard(page), c.heard) << c.name;
    }
}

TEST(LiveDocumentTest, KeysBoundToAnOriginNeverFollowANavigation) {
    TwoOrigins sites;
    ASSERT_TRUE(sites.Listen());
    WebEnginePage page{OffScreen()};
    ASSERT_EQ(LoadPage(page, sites.login.Url("/bare.html").toStdString()).kind, PageOutcome::Kind::Completed);
    const std::optional<FoundElement> field =
        page.WaitForElement({{"input[name=bare]", "", TextMatch::Any}}, 10000);
    ASSERT_TRUE(field);

    // The page being left still shows its field; the next, of another origin, has one of its own.
    const std::string next = sites.other.Url("/bare.html").toStdString();
    page.Navigate(next);
    EXPECT_FALSE(page.Type(field->element, "ab", sites.LoginOrigin())) << "while the next page loads";
    ASSERT_EQ(LoadPage(page, next).kind, PageOutcome::Kind::Completed);
    EXPECT_FALSE(page.Type(field->element, "ab", sites.LoginOrigin())) << "once it has loaded";
    EXPECT_EQ(Heard(page), "");
}

TEST(LiveDocumentTest, KeysBoundToAnOriginNeverTakeTheFocusBackFromAFrame) {
    TwoOrigins sites;
    ASSERT_TRUE(sites.Listen());
    WebEnginePage page{OffScreen()};
    const QByteArray frame = sites.other.Url("/frame-field.html");
    ASSERT_EQ(
        LoadPage(page, sites.login.Url("/framed.html?frame=" + frame.toPercentEncoding()).toStdString()).kind,
        PageOutcome::Kind::Completed);
    const std::optional<FoundElement> field =
        page.WaitForElement({{"input[name=field]", "", TextMatch::Any}}, 10000);
    const std::optional<FoundElement> inner = page.WaitForElement({{"iframe", "", TextMatch::Any}}, 10000);
    ASSERT_TRUE(field && inner);

    // A person clicks into the frame: the page around it hears nothing of the press.
    EXPECT_EQ(page.Press(inner->element), PressOutcome::Unknown);
    ASSERT_EQ(InPage(page, QStringLiteral("document.activeElement.tagName")), "IFRAME");
    EXPECT_FALSE(page.Type(field->element, "ab", sites.LoginOrigin()));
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
    ASSERT_EQ(page.Press(next->element),
              PressOutcome::Landed);  // its click moves the application to another route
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
