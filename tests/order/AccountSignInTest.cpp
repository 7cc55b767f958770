// The sign-in flow's decisions over the recording page: which page gets the member ID and the
// password (the login's exact origin only), and when a member's basket counts as signed in (drawn
// on the basket application's own origin, with no login offered). The real login is walked end to
// end in the sign-in command's tests.
#include <gtest/gtest.h>

#include "FakePage.h"
#include "item/AppPageAnchors.h"
#include "order/AccountSignIn.h"

namespace kiboro::order {
namespace {

namespace login = app_page::login;
namespace basket = app_page::basket;

constexpr char kCart[] = "https://cart.step.example/cart";
constexpr char kLogin[] = "https://login.account.example/sso/authorize#/sign_in";
constexpr char kLookAlike[] = "https://login.account.example.evil.example/sso/authorize#/sign_in";

core::Endpoints TestEndpoints() {
    core::Endpoints endpoints = core::DefaultEndpoints();
    endpoints.CartStepHost = "https://cart.step.example";
    endpoints.AccountLoginHost = "https://login.account.example";
    return endpoints;
}

// A member's basket with no lines: its heading and its empty-basket words. No greeting: the
// marketplace's basket is not known to greet anybody.
browser::ElementQuery Heading() { return basket::kHeading.Queries().front(); }
browser::ElementQuery EmptyWords() { return basket::kEmpty.Queries().front(); }

browser::LiveElement At(std::uint64_t handle, const std::string& url, std::string tagName = "DIV") {
    browser::LiveElement element;
    element.handle = handle;
    element.url = url;
    element.tagName = std::move(tagName);
    return element;
}

// The login as the page draws it after each press: the basket's link leads to loginUrl, whose ID
// step leads to the password step, whose control leads back to a member's basket at returnUrl.
void PlayLogin(test::FakePage& page, const std::string& loginUrl, const std::string& returnUrl = kCart) {
    page.address = kCart;
    page.Show(basket::kLoginLink.Queries().front(), At(1, kCart, "A"));
    page.onPress = [&page, loginUrl, returnUrl](std::uint64_t handle) {
        if (handle == 1) {
            page.Hide(1);
            page.address = loginUrl;
            page.Show(login::kUserIdField.Queries().front(), At(2, loginUrl, "INPUT"));
            page.Show(login::kNextControl.Queries().front(), At(3, loginUrl));
        } else if (handle == 3) {
            page.Hide(2);
            page.Hide(3);
            page.Show(login::kPasswordField.Queries().front(), At(4, loginUrl, "INPUT"));
            page.Show(login::kSignInControl.Queries().front(), At(5, loginUrl));
        } else if (handle == 5) {
            page.Hide(4);
            page.Hide(5);
            page.address = returnUrl;
            page.Show(Heading(), At(6, returnUrl));
            page.Show(EmptyWords(), At(8, returnUrl));
        }
    };
}

TEST(AccountSignIn, TheIdAndThePasswordGoToTheLoginsOwnPagesOnly) {
    test::FakePage page;
    PlayLogin(page, kLogin);
    const SignInOutcome outcome = SignIn(page, TestEndpoints(), {"member", "secret"});
    EXPECT_EQ(outcome.status, SignInStatus::SignedIn) << DescribeSignIn(outcome);
    EXPECT_EQ(page.calls, (std::vector<std::string>{"navigate https://cart.step.example/cart", "press 1",
                                                    "type 2 member", "press 3", "type 4 secret", "press 5"}));
    EXPECT_EQ(page.typeOrigins,
              (std::vector<std::string>{"https://login.account.example", "https://login.account.example"}))
        << "the keys go nowhere once the page stands elsewhere";
}

TEST(AccountSignIn, ALookAlikeLoginGetsNothingTyped) {
    test::FakePage page;
    PlayLogin(page, kLookAlike);
    const SignInOutcome outcome = SignIn(page, TestEndpoints(), {"member", "secret"});
    EXPECT_EQ(outcome.status, SignInStatus::NotTheLogin);
    EXPECT_TRUE(page.CallsOf("type").empty());
    EXPECT_NE(DescribeSignIn(outcome).find("nothing was typed"), std::string::npos);
}

TEST(AccountSignIn, ABasketCountsOnlyOnTheBasketApplicationsOrigin) {
    test::FakePage page;
    PlayLogin(page, kLogin, "https://cart.step.example.evil.example/cart");
    EXPECT_NE(SignIn(page, TestEndpoints(), {"member", "secret"}).status, SignInStatus::SignedIn);
}

TEST(AccountSignIn, AProfileSignedInAlreadyIsLeftAsItIs) {
    test::FakePage page;
    page.Show(Heading(), At(1, kCart));
    page.Show(EmptyWords(), At(2, kCart));
    EXPECT_EQ(SignIn(page, TestEndpoints(), {"member", "secret"}).status, SignInStatus::SignedIn);
    EXPECT_EQ(page.calls, std::vector<std::string>{"navigate https://cart.step.example/cart"});
}

TEST(AccountSignIn, ARefusalGivesThePagesOwnWords) {
    test::FakePage page;
    PlayLogin(page, kLogin);
    const auto play = page.onPress;
    page.onPress = [&page, play](std::uint64_t handle) {
        if (handle != 5) return play(handle);
        browser::LiveElement message = At(7, kLogin);
        message.text = "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68";  // パスワード (CP932)
        page.Show(login::kMessage.Queries().front(), message);
    };
    const SignInOutcome outcome = SignIn(page, TestEndpoints(), {"member", "secret"});
    EXPECT_EQ(outcome.status, SignInStatus::Refused);
    EXPECT_EQ(DescribeSignIn(outcome), "The login refused the sign-in: パスワード");
}

TEST(AccountSignIn, TellsSignedInByWhatTheBasketApplicationDraws) {
    struct Case {
        const char* name;
        std::vector<browser::ElementQuery> shown;  // what the basket application draws
        const char* url;
        SignedInState state;
    };
    const browser::ElementQuery link = basket::kLoginLink.Queries().front();
    const browser::ElementQuery proceed = basket::kProceed.Queries().front();
    const Case cases[] = {
        {"a member's empty basket", {Heading(), EmptyWords()}, kCart, SignedInState::SignedIn},
        {"a member's basket with lines", {Heading(), proceed}, kCart, SignedInState::SignedIn},
        {"the heading alone: a member's basket still drawing", {Heading()}, kCart, SignedInState::SignedIn},
        {"the login offered", {link}, kCart, SignedInState::SignedOut},
        {"a guest's basket, with the login offered",
         {Heading(), EmptyWords(), link},
         kCart,
         SignedInState::SignedOut},
        {"neither", {}, kCart, SignedInState::Unknown},
        {"a basket elsewhere",
         {Heading(), EmptyWords()},
         "https://cart.step.example.evil.example/cart",
         SignedInState::Unknown},
    };
    for (const Case& c : cases) {
        test::FakePage page;
        std::uint64_t handle = 0;
        for (const browser::ElementQuery& query : c.shown) page.Show(query, At(++handle, c.url));
        EXPECT_EQ(TellSignedIn(page, TestEndpoints()), c.state) << c.name;
    }
}

}  // namespace
}  // namespace kiboro::order
