// The basket application in the real browser engine (offscreen): 購入手続き and the final button take
// a pointer's press only, so a script's click does nothing and the order goes through only with
// trusted input, as a person's hand gives it. Trusted input reaches a page only through a view that
// was shown (here with WA_DontShowOnScreen), as mouse events on the view's focus proxy.
#include <gtest/gtest.h>

#include <QPoint>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>
#include <optional>
#include <string>

#include "MarketSim.h"
#include "SimEncoding.h"

namespace kiboro::test {
namespace {

constexpr int kWaitMs = 15000;

// A script helper in the page: the shown button with a label, the one its own centre hits (the
// twin in a closed dialog keeps its size but is clipped away).
constexpr const char* kFind = R"JS(
window.__shown = function (label) {
  return Array.from(document.querySelectorAll('button')).filter(function (b) {
    if (b.textContent !== label) return false;
    var r = b.getBoundingClientRect();
    var hit = r.width > 0 && document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return !!hit && b.contains(hit);
  })[0] || null;
};
)JS";

class CartAppInBrowser : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(Sim_.Start(), "");
        View_.setAttribute(Qt::WA_DontShowOnScreen);
        View_.setPage(&Page_);
        View_.resize(1000, 900);
        View_.show();
    }

    void Load(const std::string& url) {
        QSignalSpy finished(&Page_, &QWebEnginePage::loadFinished);
        Page_.load(QUrl(QString::fromStdString(url)));
        ASSERT_TRUE(finished.wait(kWaitMs)) << url;
        ASSERT_TRUE(finished.last().at(0).toBool()) << url;
    }

    // The value of a script in the page; an invalid value when no answer came.
    QVariant Eval(const std::string& script) {
        auto answer = std::make_shared<std::optional<QVariant>>();
        Page_.runJavaScript(QString::fromStdString(script),
                            [answer](const QVariant& value) { *answer = value; });
        return QTest::qWaitFor([&] { return answer->has_value(); }, kWaitMs) ? **answer : QVariant();
    }

    // A JSON call of the page's own origin, as its application makes it; the answer's text.
    std::string Call(const std::string& path, const std::string& body) {
        Eval("window.__answer = null; fetch('" + path +
             "', {method: 'POST', credentials: 'same-origin', headers: {'Content-Type': 'application/json'}, "
             "body: " +
             body + "}).then(function (r) { return r.text(); })" +
             ".then(function (t) { window.__answer = t; });");
        if (!QTest::qWaitFor([&] { return !Eval("window.__answer").isNull(); }, kWaitMs)) return {};
        return Eval("window.__answer").toString().toStdString();
    }

    // A member's basket in this browser: signed in through the login application, one item added.
    void SignInAndAdd() {
        const std::string callback = Sim_.Url("cart.step", "/auth/callback");
        Load(Sim_.Url("login.account",
                      "/sso/authorize?client_id=sim-cart&redirect_uri=" + marketsim::PercentEncode(callback) +
                          "&response_type=code&scope=openid"));
        const std::string answer =
            Call("/v2/login",
                 "JSON.stringify({username: 'test-user', password: 'test-pass', client_id: 'sim-cart', "
                 "redirect_uri: '" +
                     callback + "'})");
        const auto parsed = marketsim::ParseJson(answer);
        ASSERT_TRUE(parsed) << answer;
        Load(parsed->TextOf("redirect"));
        ASSERT_EQ(Path(), "/cart");
        ASSERT_NE(Call("/api/cart/add", R"('{"itemId":10000102,"variantId":"sim-10000102","quantity":1}')")
                      .find(R"("resultCode":"0")"),
                  std::string::npos);
    }

    bool Shown(const std::string& label) {
        Eval(kFind);
        return Eval("!!window.__shown('" + label + "')").toBool();
    }

    // A press of the mouse's main button at the centre of the shown button with label, sent to the
    // view as the windowing system sends it.
    void Press(const std::string& label) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(label); }, kWaitMs)) << label;
        const QVariantList centre =
            Eval("(function () { var r = window.__shown('" + label +
                 "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                .toList();
        ASSERT_EQ(centre.size(), 2);
        const QPoint at(static_cast<int>(centre[0].toDouble()), static_cast<int>(centre[1].toDouble()));
        QWidget* target = View_.focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    }

    std::string Path() { return Eval("location.pathname").toString().toStdString(); }

    MarketSim Sim_;
    QWebEngineProfile Profile_;  // off the record: no cookie outlives the test
    QWebEnginePage Page_{&Profile_};
    QWebEngineView View_;
};

TEST_F(CartAppInBrowser, OrderGoesThroughOnlyWithAPointersPress) {
    struct Case {
        const char* name;
        const char* scenario;
        // What a script tries on 購入手続き before the press; it must leave the basket where it is.
        const char* scripted;
        const char* finalLabel;
        const char* thanks;  // what the completion route says
    };
    const Case cases[] = {
        {"a click from script", "none", "window.__shown('購入手続き').click();", "注文を確定する",
         "ご注文ありがとうございます"},
        {"a scripted press where the application takes only trusted events", "cart-trusted-only",
         "(function (b) { var r = b.getBoundingClientRect();"
         " var at = {bubbles: true, cancelable: true, clientX: r.left + 4, clientY: r.top + 4, button: 0};"
         " b.dispatchEvent(new PointerEvent('pointerdown', at)); b.dispatchEvent(new MouseEvent('mousedown', "
         "at));"
         " b.dispatchEvent(new PointerEvent('pointerup', at)); b.dispatchEvent(new MouseEvent('mouseup', "
         "at));"
         " b.click(); })(window.__shown('購入手続き'));",
         "注文を確定する", "ご注文ありがとうございます"},
        {"another final label and completion text", "final-label=ご注文を確定する,complete-unknown",
         "window.__shown('購入手続き').click();", "ご注文を確定する", "受付が完了しました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t orders = Sim_.Commits().size();
        ASSERT_NO_FATAL_FAILURE(SignInAndAdd());
        ASSERT_EQ(Sim_.SetScenarios(c.scenario), "");
        ASSERT_NO_FATAL_FAILURE(Load(Sim_.Url("cart.step", "/cart")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Shown("購入手続き"); }, kWaitMs));

        // The application acts at once on what it takes, so the address would have changed by the
        // time the script returns.
        Eval(kFind);
        EXPECT_EQ(Eval(std::string(c.scripted) + " location.pathname").toString().toStdString(), "/cart");

        ASSERT_NO_FATAL_FAILURE(Press("購入手続き"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Path() == "/order-confirmation"; }, kWaitMs)) << Path();
        // A closed dialog holds a button of the same label ahead of the real one.
        EXPECT_EQ(Eval("Array.from(document.querySelectorAll('[role=dialog] button'))"
                       ".filter(function (b) { return b.textContent === '" +
                       std::string(c.finalLabel) + "'; }).length")
                      .toInt(),
                  1);

        ASSERT_NO_FATAL_FAILURE(Press("すべての選択を解除"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Eval("document.querySelectorAll('[role=checkbox][aria-checked=true]').length")
                           .toInt() == 0;
            },
            kWaitMs));
        ASSERT_NO_FATAL_FAILURE(Press(c.finalLabel));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Eval("document.body.innerText.indexOf('" + std::string(c.thanks) + "') >= 0").toBool();
            },
            kWaitMs));
        EXPECT_EQ(Path(), "/order-complete");
        EXPECT_EQ(Eval("document.body.innerText.indexOf('ご注文ありがとうございます') >= 0").toBool(),
                  std::string(c.thanks) == "ご注文ありがとうございます");
        EXPECT_TRUE(Eval("/注文番号：400001-/.test(document.body.innerText)").toBool());

        const auto commits = Sim_.Commits();
        ASSERT_EQ(commits.size(), orders + 1);
        EXPECT_EQ(commits.back().TextOf("store"), "cart");
        ASSERT_NE(commits.back().Find("checked"), nullptr);
        EXPECT_TRUE(commits.back().Find("checked")->items.empty());
        // The page was never loaded again on the way: one load of the basket, the routes changed in it.
        EXPECT_EQ(Sim_.Requests("order-confirmation").size(), 0u);
    }
}

}  // namespace
}  // namespace kiboro::test
