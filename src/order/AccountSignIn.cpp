#include "order/AccountSignIn.h"

#include <optional>
#include <vector>

#include "item/AppPageAnchors.h"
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

// The basket application's greeting of memberId.
ElementQuery Greeting(const std::string& memberId) {
    return {std::string(basket::kMemberGreeting.css), memberId + std::string(basket::kMemberGreeting.text),
            basket::kMemberGreeting.match};
}

class Walk {
  public:
    Walk(browser::Page& page, const Endpoints& endpoints, const SignInAccount& account,
         const SignInOptions& options)
        : Page_(page), Endpoints_(endpoints), Account_(account), Options_(options) {}

    SignInOutcome Run() {
        if (Account_.userId.empty()) return Ended(SignInStatus::NoAccount);
        Page_.Navigate(Endpoints_.CartStepHost + std::string(basket::kCartPath));
        // The basket application greets a member already signed in, or offers its login link; one
        // that sends to the login by itself shows the login's first step instead.
        std::optional<FoundElement> start =
            Page_.WaitForElement({Greeting(Account_.userId), basket::kLoginLink.Query(),
                                  login::kUserIdField.Query(), login::kPasswordField.Query()},
                                 Options_.stepLimitMs);
        if (!start) return Ended(SignInStatus::NoAnswer, kBasketApplication);
        switch (start->query) {
            case 0:
                return Returned(*start);
            case 2:
                return ForPerson(LoginSteps(start->element, LoginStep::UserId));
            case 3:
                return ForPerson(LoginSteps(start->element, LoginStep::Password));
            default:
                break;
        }
        if (!SameOrigin(start->element.url, Endpoints_.CartStepHost)) return Ended(SignInStatus::NotTheLogin);
        if (Page_.Press(start->element) != browser::PressOutcome::Landed)
            return Ended(SignInStatus::InputRefused);
        // The login's first page: the ID step, or the password alone for a member it remembers.
        const std::optional<FoundElement> first = Page_.WaitForElement(
            {login::kUserIdField.Query(), login::kPasswordField.Query(), login::kCodeField.Query()},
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
            if (!TypeIntoLogin(Page_, field, Account_.userId)) return Ended(SignInStatus::InputRefused);
            if (!PressControl(login::kNextControl)) return Failed_;
            // The password step comes a moment later, on the same page.
            const std::optional<FoundElement> next = Page_.WaitForElement(
                {login::kPasswordField.Query(), login::kMessage.Query(), login::kCodeField.Query()},
                Options_.stepLimitMs);
            if (!next) return Ended(SignInStatus::NoAnswer, kNextStep);
            if (next->query == 1) return Refused(*next);
            field = next->element;
            step = next->query == 0 ? LoginStep::Password : LoginStep::Code;
        }
        if (step == LoginStep::Code) return Ended(SignInStatus::NeedsPerson, kCodeStep);
        if (!IsLoginPage(field.url, Endpoints_)) return Ended(SignInStatus::NotTheLogin);
        if (!TypeIntoLogin(Page_, field, Account_.password)) return Ended(SignInStatus::InputRefused);
        if (!PressControl(login::kSignInControl)) return Failed_;

        // The login sends the browser back to the basket application, or says why not, or asks
        // for more.
        const std::optional<FoundElement> answer = Page_.WaitForElement(
            {Greeting(Account_.userId), login::kMessage.Query(), login::kCodeField.Query()},
            Options_.stepLimitMs);
        if (!answer) {
            // The login moved on to a page of its own that kiboro knows nothing on: a step that
            // needs a person. Its password step still standing is no answer.
            const bool passwordStands = Page_.WaitForElement({login::kPasswordField.Query()}, 0).has_value();
            if (!passwordStands && IsLoginPage(Page_.Address(), Endpoints_))
                return Ended(SignInStatus::NeedsPerson, kUnknownStep);
            return Ended(SignInStatus::NoAnswer, kReturn);
        }
        if (answer->query == 0) return Returned(*answer);
        if (answer->query == 1) return Refused(*answer);
        return Ended(SignInStatus::NeedsPerson, kCodeStep);
    }

    // Finds the control of the login's current step and presses it; false with Failed_ set when
    // it is not there or did not take the press.
    bool PressControl(const app_page::Anchor& control) {
        const std::optional<FoundElement> found =
            Page_.WaitForElement({control.Query()}, Options_.stepLimitMs);
        if (!found) {
            Failed_ = Ended(SignInStatus::NoAnswer, kNextStep);
            return false;
        }
        if (!IsLoginPage(found->element.url, Endpoints_)) {
            Failed_ = Ended(SignInStatus::NotTheLogin);
            return false;
        }
        if (Page_.Press(found->element) != browser::PressOutcome::Landed) {
            Failed_ = Ended(SignInStatus::InputRefused);
            return false;
        }
        return true;
    }

    // The greeting counts only on the basket application's own origin.
    SignInOutcome Returned(const FoundElement& greeting) {
        if (!SameOrigin(greeting.element.url, Endpoints_.CartStepHost))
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
        const std::optional<FoundElement> greeting =
            Page_.WaitForElement({Greeting(Account_.userId)}, Options_.personLimitMs);
        return greeting && SameOrigin(greeting->element.url, Endpoints_.CartStepHost)
                   ? Ended(SignInStatus::SignedIn)
                   : outcome;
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

bool TypeIntoLogin(browser::Page& page, const browser::LiveElement& field, const std::string& text) {
    const std::optional<UrlOrigin> origin = ParseOrigin(field.url);
    return origin && TypeAsPerson(page, field, text, OriginText(*origin));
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

SignedInState TellSignedIn(browser::Page& page, const Endpoints& endpoints, const std::string& memberId,
                           int limitMs) {
    page.Navigate(endpoints.CartStepHost + std::string(basket::kCartPath));
    std::vector<ElementQuery> queries = {basket::kLoginLink.Query()};
    if (!memberId.empty()) queries.insert(queries.begin(), Greeting(memberId));
    const std::optional<FoundElement> found = page.WaitForElement(queries, limitMs);
    if (!found || !SameOrigin(found->element.url, endpoints.CartStepHost)) return SignedInState::Unknown;
    return found->query + 1 == queries.size() ? SignedInState::SignedOut : SignedInState::SignedIn;
}

}  // namespace kiboro::order
