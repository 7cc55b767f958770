#pragma once
// Every anchor kiboro knows of the marketplace's script-drawn pages ("app pages"), one table per
// page kind: element ids, irc attributes, roles, aria-labels, visible texts, routes and JSON paths.
// The logic reads these tables and names no anchor of its own, so a change of the site is a change
// of one table here. Texts are CP932 bytes, as everywhere in the logic layers.
//
// Nobody has seen the live pages from here; what public sources showed is what these tables hold.

namespace kiboro::app_page {

// The item page's JSON island and the paths read from it.

// The item page's buy box, drawn by script after load.

// Today's login (the account host): the ID step, the password step, the remembered-member page.

// The basket application: the basket, the confirmation route, the completion.

// Refusals: pages and answers that say the marketplace turned a request away.

}  // namespace kiboro::app_page
