#include "order/AccountSignIn.h"

#include <optional>
#include <vector>

#include "core/Url.h"
#include "item/AppPageAnchors.h"
#include "order/BasketView.h"
#include "order/UrlOrigin.h"
#include "text/Cp932.h"

namespace kiboro::order {

using core::Endpoints;

namespace {

namespace login = app_page::login;
namespace basket = app_page::basket;

using browser::ElementQuery;
using browser::FoundElement;

// What a sentence names as waited for or needing a person.
constexpr char kBasketApplication[] = "the basket application";
constexpr char kLoginPage[] = "the login";
constexpr char kNextStep[] = "the login's next step";
constexpr char kReturn[] = "the login's answer";
constexpr char kCodeStep[] = "an e-mailed code";
constexpr char kUnknownStep[] = "a step kiboro does not know";

// What a member's basket draws (its lines, its empty-basket words, its heading); the login link,
// drawn with it or a moment after, makes it a guest's.
std::vector<ElementQuery> BasketDrawn() {
    return Concat(Concat(basket::kProceed.Queries(), basket::kEmpty.Queries()), basket::kHeading.Queries());
}

class Walk {
  public:
    Walk(browser::Page& page, const Endpoints& endpoints, const SignInAccount& account,
         const SignInOptions& options)
        : Page_(page), Endpoints_(endpoints), Account_(account), Options_(options) {}

    SignInOutcome Run() {
        if (Account_.userId.empty()) return Ended(SignInStatus::NoAccount);
        Page_.Navigate(Endpoints_.CartStepHost + std::string(basket::kCartPath));
        // The basket application offers its login link, or draws a member's basket; one that sends
        // to the login by itself shows the login's first step instead.
        const std::vector<ElementQuery> link = basket::kLoginLink.Queries();
        const std::vector<ElementQuery> fields =
            Concat(login::kUserIdField.Queries(), login::kPasswordField.Queries());
        std::optional<FoundElement> start =
            Page_.WaitForElement(Concat(Concat(link, fields), BasketDrawn()), Options_.stepLimitMs);
        if (!start) return Ended(SignInStatus::NoAnswer, kBasketApplication);
        if (start->query >= link.size() + fields.size()) {
            if (!Page_.WaitForElement(link, 0)) return Returned(*start);
            start = Page_.WaitForElement(link, 0);
        } else if (start->query >= link.size()) {
            const LoginStep step = start->query == link.size() ? LoginStep::UserId : LoginStep::Password;
            return ForPerson(LoginSteps(start->element, step));
        }
        if (!SameOrigin(start->element.url, Endpoints_.CartStepHost)) return Ended(SignInStatus::NotTheLogin);
        if (Page_.Press(start->element) != browser::PressOutcome::Landed)
            return Ended(SignInStatus::InputRefused);
        // The login's first page: the ID step, or the password alone for a member it remembers.
        const std::optional<FoundElement> first = Page_.WaitForElement(
            {login::kUserIdField.Queries().front(), login::kPasswordField.Queries().front(),
             login::kCodeField.Queries().front()},
            Options_.stepLimitMs);
        if (!first) return Ended(SignInStatus::NoAnswer, kLoginPage);
        constexpr LoginStep kFirstSteps[] = {LoginStep::UserId, LoginStep::Password, LoginStep::Code};
        return ForPerson(LoginSteps(first->element, kFirstSteps[first->query]));
    }

  private:
    enum class LoginStep { UserId, Password, Code };

    // From a step of the login on, field being the step's field.
    SignInOutcome LoginSteps(browser::LiveElement field, LoginStep step) {
        if (!IsLoginPage(field.url, Endpoints_)) return Ended(SignInStatus::NotTheLogin);
        if (step == LoginStep::UserId) {
            if (!TypeIntoLogin(Page_, field, Account_.userId, Endpoints_))
                return Ended(SignInStatus::InputRefused);
            if (!PressControl(login::kNextControl)) return Failed_;
            // The password step comes a moment later, on the same page.
            const std::optional<FoundElement> next =
                Page_.WaitForElement({login::kPasswordField.Queries().front(),
                                      login::kMessage.Queries().front(), login::kCodeField.Queries().front()},
                                     Options_.stepLimitMs);
            if (!next) return Ended(SignInStatus::NoAnswer, kNextStep);
            if (next->query == 1) return Refused(*next);
            field = next->element;
            step = next->query == 0 ? LoginStep::Password : LoginStep::Code;
        }
        if (step == LoginStep::Code) return Ended(SignInStatus::NeedsPerson, kCodeStep);
        if (!IsLoginPage(field.url, Endpoints_)) return Ended(SignInStatus::NotTheLogin);
        if (!TypeIntoLogin(Page_, field, Account_.password, Endpoints_))
            return Ended(SignInStatus::InputRefused);
        if (!PressControl(login::kSignInControl)) return Failed_;

        // The login sends the browser back to the basket application, or says why not, or asks
        // for more.
        const std::vector<ElementQuery> drawn = BasketDrawn();
        const std::optional<FoundElement> answer = Page_.WaitForElement(
            Concat(drawn, {login::kMessage.Queries().front(), login::kCodeField.Queries().front()}),
            Options_.stepLimitMs);
        if (!answer) {
            // The login moved on to a page of its own that kiboro knows nothing on: a step that
            // needs a person. Its password step still standing is no answer.
            const bool passwordStands = Page_.WaitForElement(login::kPasswordField.Queries(), 0).has_value();
            if (!passwordStands && IsLoginPage(Page_.Address(), Endpoints_))
                return Ended(SignInStatus::NeedsPerson, kUnknownStep);
            return Ended(SignInStatus::NoAnswer, kReturn);
        }
        if (answer->query < drawn.size()) return Returned(*answer);
        if (answer->query == drawn.size()) return Refused(*answer);
        return Ended(SignInStatus::NeedsPerson, kCodeStep);
    }

    // Finds the control of the login's current step and presses it; false with Failed_ set when
    // it is not there or did not take the press.
    bool PressControl(const app_page::Anchor& control) {
        const std::optional<FoundElement> found =
            Page_.WaitForElement(control.Queries(), Options_.stepLimitMs);
        if (!found) {
            Failed_ = Ended(SignInStatus::NoAnswer, kNextStep);
            return false;
        }
        if (!IsLoginPage(found->element.url, Endpoints_)) {
            Failed_ = Ended(SignInStatus::NotTheLogin);
            return false;
        }
        if (Page_.Press(found->element) == browser::PressOutcome::NotSent) {
            Failed_ = Ended(SignInStatus::InputRefused);
            return false;
        }
        return true;
    }

    // A member's basket counts only on the basket application's own origin, and only while it
    // offers no login.
    SignInOutcome Returned(const FoundElement& basket) {
        if (!SameOrigin(basket.element.url, Endpoints_.CartStepHost) ||
            Page_.WaitForElement(basket::kLoginLink.Queries(), 0))
            return Ended(SignInStatus::NoAnswer, kReturn);
        return Ended(SignInStatus::SignedIn);
    }

    SignInOutcome Refused(const FoundElement& message) {
        SignInOutcome outcome = Ended(SignInStatus::Refused);
        outcome.message = message.element.text;
        return outcome;
    }

    // With a person at the window, a sign-in kiboro could not finish is theirs to finish: the
    // return to the basket application ends it.
    SignInOutcome ForPerson(SignInOutcome outcome) {
        if (Options_.personLimitMs <= 0 || outcome.status == SignInStatus::SignedIn) return outcome;
        const std::optional<FoundElement> basket =
            Page_.WaitForElement(BasketDrawn(), Options_.personLimitMs);
        if (!basket) return outcome;
        const SignInOutcome returned = Returned(*basket);
        return returned.status == SignInStatus::SignedIn ? returned : outcome;
    }

    SignInOutcome Ended(SignInStatus status, std::string step = {}) const {
        return SignInOutcome{status, {}, std::move(step), Page_.Address()};
    }

    browser::Page& Page_;
    const Endpoints& Endpoints_;
    const SignInAccount& Account_;
    const SignInOptions& Options_;
    SignInOutcome Failed_;
};

}  // namespace

bool IsLoginPage(const std::string& url, const Endpoints& endpoints) {
    return SameOrigin(url, endpoints.AccountLoginHost) || SameOrigin(url, endpoints.LoginHost);
}

bool TypeAsPerson(browser::Page& page, const browser::LiveElement& field, const std::string& text,
                  const std::string& origin) {
    // Typing replaces what the field holds, so keys the page did not see are typed once more.
    return page.Type(field, text, origin) || page.Type(field, text, origin);
}

bool TypeIntoLogin(browser::Page& page, const browser::LiveElement& field, const std::string& text,
                   const Endpoints& endpoints) {
    if (!IsLoginPage(field.url, endpoints)) return false;
    const core::Result<core::Url> url = core::ParseUrl(field.url);
    return url && TypeAsPerson(page, field, text, url->Origin());
}

SignInOutcome SignIn(browser::Page& page, const Endpoints& endpoints, const SignInAccount& account,
                     const SignInOptions& options) {
    return Walk(page, endpoints, account, options).Run();
}

std::string DescribeSignIn(const SignInOutcome& outcome) {
    switch (outcome.status) {
        case SignInStatus::SignedIn:
            return "Signed in.";
        case SignInStatus::NoAccount:
            return "No member ID is set in the settings file.";
        case SignInStatus::Refused:
            return "The login refused the sign-in: " + Cp932ToUtf8(outcome.message);
        case SignInStatus::NeedsPerson:
            return "The login asks for " + outcome.step +
                   ", which needs a person: sign in from the desktop application (File menu, "
                   "\"マーケットにログイン\").";
        case SignInStatus::NotTheLogin:
            return "The way to the login led to " + Cp932ToUtf8(outcome.url) +
                   ", which is not the login's own address: nothing was typed there.";
        case SignInStatus::NoAnswer:
            return "No answer from " + outcome.step + " in time.";
        case SignInStatus::InputRefused:
            return "The page at " + Cp932ToUtf8(outcome.url) + " did not take kiboro's input.";
    }
    return "The sign-in did not end signed in.";
}

SignedInState TellSignedIn(browser::Page& page, const Endpoints& endpoints, int limitMs) {
    page.Navigate(endpoints.CartStepHost + std::string(basket::kCartPath));
    const BasketSeen seen = ReadBasket(page, endpoints, {}, limitMs);
    if (seen.SignedIn()) return SignedInState::SignedIn;
    return seen.state == BasketSeen::State::SignedOut ? SignedInState::SignedOut : SignedInState::Unknown;
}

}  // namespace kiboro::order
