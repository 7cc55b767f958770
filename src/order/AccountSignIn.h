#pragma once
// Today's login, walked as a person walks it, and the question whether a browser profile is signed
// in, both over the browser seam and the anchors of today's pages (item/AppPageAnchors.h).
//
// The marketplace sends a buyer to its login from the basket application at CartStepHost, and the
// login sends the browser back there afterwards. The member ID and the password are typed only
// into a page of the login's exact origin (AccountLoginHost, or LoginHost); a page anywhere else,
// however alike, gets nothing.

#include <string>

#include "browser/Page.h"
#include "core/Endpoints.h"

namespace kiboro::order {

struct SignInAccount {
    std::string userId;    // CP932
    std::string password;  // CP932
};

enum class SignInStatus {
    SignedIn,      // the basket application draws a member's basket
    NoAccount,     // no member ID is set
    Refused,       // the login said why (a wrong ID or password): message holds its words
    NeedsPerson,   // a step kiboro cannot take: an e-mailed code, or one it does not know
    NotTheLogin,   // the way to the login led to a page of another origin: nothing was typed
    NoAnswer,      // a page did not show what was waited for in time
    InputRefused,  // the page did not take a press or the typing
};

struct SignInOutcome {
    SignInStatus status = SignInStatus::NoAnswer;
    std::string message;  // Refused: the page's own words (CP932)
    std::string step;     // NeedsPerson: the step; NoAnswer: what was waited for (UTF-8)
    std::string url;      // the address of the page it ended on (CP932)
};

struct SignInOptions {
    int stepLimitMs = 20000;  // how long each page may take to show what the next step needs
    // A person sees the page (the sign-in window) and takes over where kiboro cannot go on: a
    // step that needs a person is waited through for up to this long for the return to the basket
    // application; 0: such a step ends the sign-in.
    int personLimitMs = 0;
};

// Signs the member in on page, a page of the profile to sign in, whose view was shown (the typing
// and presses are trusted input). Starts at the basket application; a profile already signed in
// as the member is left as it is.
SignInOutcome SignIn(browser::Page& page, const core::Endpoints& endpoints, const SignInAccount& account,
                     const SignInOptions& options = {});

// One sentence for the user (UTF-8): why the sign-in did not end signed in.
std::string DescribeSignIn(const SignInOutcome& outcome);

// The login's own pages (AccountLoginHost, LoginHost): the only ones that get the member ID and the
// password.
bool IsLoginPage(const std::string& url, const core::Endpoints& endpoints);

// Types text into field as a person (browser::Page::Type), once more when the page did not see the
// keys: typing replaces what the field holds. origin: as Page::Type takes it (the login's, for the
// member ID and the password).
bool TypeAsPerson(browser::Page& page, const browser::LiveElement& field, const std::string& text,
                  const std::string& origin);
// The member ID or the password into a field of the login's own pages (IsLoginPage): the keys go
// only while the page still stands at that field's origin.
bool TypeIntoLogin(browser::Page& page, const browser::LiveElement& field, const std::string& text,
                   const core::Endpoints& endpoints);

enum class SignedInState {
    SignedIn,   // the basket application draws a member's basket and offers no login
    SignedOut,  // it offers the login
    Unknown,    // it showed neither in time (no answer, a page kiboro does not know)
};

// Whether the profile of page is signed in, as far as kiboro can tell: loads the basket application
// at CartStepHost and looks whether it draws a member's basket (its heading, its lines or its
// empty-basket words, and no login link) or offers the login. Which member it is, the basket does
// not say.
SignedInState TellSignedIn(browser::Page& page, const core::Endpoints& endpoints, int limitMs = 20000);

}  // namespace kiboro::order
