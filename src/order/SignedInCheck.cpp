#include "order/SignedInCheck.h"

#include "browser/webengine/WebEnginePage.h"

namespace kiboro::order {

namespace {

// A page of profile whose view is shown but never mapped: it lays its pages out and takes trusted
// input as a window's would.
browser::WebEnginePageOptions OffScreenOn(QWebEngineProfile* profile) {
    browser::WebEnginePageOptions options;
    options.profile = profile;
    options.showOffScreen = true;
    return options;
}

}  // namespace

SignedInState CheckSignedIn(QWebEngineProfile* profile, const core::Endpoints& endpoints, int limitMs) {
    browser::WebEnginePage page(OffScreenOn(profile));
    return TellSignedIn(page, endpoints, limitMs);
}

SignInOutcome SignInOffScreen(QWebEngineProfile* profile, const core::Endpoints& endpoints,
                              const SignInAccount& account) {
    browser::WebEnginePage page(OffScreenOn(profile));
    return SignIn(page, endpoints, account);
}

}  // namespace kiboro::order
