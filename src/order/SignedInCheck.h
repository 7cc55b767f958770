#pragma once
// Today's login on the signed-in profile (browser/webengine/SignedInProfile.h), for the sign-in
// command, the sign-in window and the check before an order's second.

#include <QWebEngineProfile>
#include <string>

#include "core/Endpoints.h"
#include "order/AccountSignIn.h"

namespace kiboro::order {

// Whether profile is signed in, as far as kiboro can tell (TellSignedIn): a page of the profile,
// shown off screen, loads the basket application. The event loop runs meanwhile.
SignedInState CheckSignedIn(QWebEngineProfile* profile, const core::Endpoints& endpoints,
                            int limitMs = 20000);

// Signs the member in on profile (SignIn) in a page shown off screen, with nobody at it.
SignInOutcome SignInOffScreen(QWebEngineProfile* profile, const core::Endpoints& endpoints,
                              const SignInAccount& account);

}  // namespace kiboro::order
