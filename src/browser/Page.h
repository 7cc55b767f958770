#pragma once
// The embedded browser as the item reader and the order flow see it: navigation, the document
// snapshot, writes and actions on the elements a snapshot found, and the events of the top-level
// document. Pages drawn by script are met on the live document instead: elements found by a table
// query, pressed and typed into with input as a person's, and waited for as they appear.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/Dom.h"

namespace kiboro::browser {

class PageListener {
  public:
    virtual ~PageListener() = default;
    // The top-level document finished loading; the page's snapshot is already current.
    // Completions of frames are never reported.
    virtual void OnDocumentComplete(const std::string& url) = 0;
    // A navigation failed: a network error, or an HTTP error status (status > 0).
    virtual void OnNavigateError(const std::string& url, int status) = 0;
    // The top-level document changed its address without a load (history navigation, a new
    // fragment): a script application moved to another route.
    virtual void OnRouteChange(const std::string& url) { (void)url; }
    // The page's script showed a dialog (window.alert, confirm or prompt) with these words (CP932).
    // The browser answers it at once as a dismissed one.
    virtual void OnScriptDialog(const std::string& text) { (void)text; }
};

// How a query's text is compared with an element's visible text. Both are compared with every
// white space (ASCII and the ideographic space) taken out.
enum class TextMatch { Any, NonEmpty, Exact, Contains, EndsWith };

// A query for an element of the live document, as the tables of anchors write it. css names
// stable parts only: tags, ids, attributes (role, aria-label, irc, name, type), never a class name
// made by a build. The element found is the first in document order that matches css and text,
// is drawn (a box larger than 0x0, not hidden, not cut away by a clipping ancestor: closed dialogs
// stay in the document as clipping boxes of 0x0 around contents of full size) and has no
// descendant that matches as well (the text's own element, not a container around it).
struct ElementQuery {
    std::string css;
    std::string text;  // CP932
    TextMatch match = TextMatch::Any;
    // Looks only among the descendants of this live element (a handle a look of the same page
    // gave), so that a part of the page is told from another that holds the same words; 0: the
    // whole document. An element gone since finds nothing.
    std::uint64_t within = 0;
    // Only an element that holds, among its descendants, a drawn element for each of these: the
    // part of a page around its controls, such as a shop's group around its own button.
    struct Holding {
        std::string css;
        std::string text{};  // CP932
        TextMatch match = TextMatch::Any;

        friend bool operator==(const Holding&, const Holding&) = default;
    };
    std::vector<Holding> holds{};
    // Not an element that a look of the same page found before under one of these handles, unless
    // its text has changed since: what stood on the page before an action answers nothing.
    std::vector<std::uint64_t> except{};

    friend bool operator==(const ElementQuery&, const ElementQuery&) = default;
};

// An element found on the live document: a handle to that very node, and what was read of it as
// it was found.
struct LiveElement {
    std::uint64_t handle = 0;  // unique within the page; never names a node of another document
    std::string url;           // the address of the document it was found in
    std::string tagName;       // upper case
    std::string text;          // its visible text, CP932
    std::string value;         // an input's or a select's value
    bool disabled = false;     // disabled, or aria-disabled="true"
};

// What became of a press.
enum class PressOutcome {
    NotSent,  // nothing reached the element: it is gone or not drawn, or something drawn over it took it
    Landed,   // the page took the press on the element (or inside it)
    Unknown,  // the press was sent and the page did not tell within a short bound: a page busy with its
              // own scripts, or one that cancels its pointer events, may have acted on it or not
};

// Which query of a wait was met first, and the element it found.
struct FoundElement {
    std::size_t query = 0;  // its index in the queries
    LiveElement element;
};

class Page {
  public:
    virtual ~Page() = default;

    virtual void SetListener(PageListener* listener) = 0;

    // Starts loading the address and returns at once; the outcome arrives as an event.
    virtual void Navigate(const std::string& url) = 0;

    // The snapshot of the last completed top-level document; nullptr before the first one and
    // after the renderer that held it died.
    // A holder keeps it alive after a newer document has replaced it. Writes below are reflected
    // in it.
    virtual std::shared_ptr<const Document> CurrentDocument() const = 0;

    // Writes and actions on the element at an index of doc.all, where doc is a snapshot this page
    // gave. Each reaches the very node that snapshot saw, wherever the page has moved it since,
    // never whatever stands at that position now. Each acts only when doc is still the current
    // snapshot and the node is still in the document and still the kind of element it was (an
    // input for SetValue and SetChecked, a select, an option, a form for Submit), and returns
    // whether it acted. They return once the browser has carried them out, however long a busy
    // renderer takes to answer (an answer still to come is no failure: the action may have gone
    // out), so the event loop runs meanwhile and page events may arrive. Writes keep the order
    // they were made in.
    virtual bool SetValue(const Document& doc, int input, const std::string& value) = 0;
    virtual bool SetChecked(const Document& doc, int input, bool checked) = 0;
    virtual bool SetSelectedIndex(const Document& doc, int select, int index) = 0;
    virtual bool SetSelected(const Document& doc, int option, bool selected) = 0;
    virtual bool Click(const Document& doc, int element) = 0;
    virtual bool Submit(const Document& doc, int form) = 0;

    // Has the browser open a connection to origin ("https://host[:port]") now, so that a request
    // sent there within the next seconds finds it open and pays no connection set-up: the current
    // document asks for the origin's root with HEAD, which changes nothing on the server, and the
    // answer is dropped. Returns at once; a request that fails only leaves the connection cold.
    virtual void WarmConnection(const std::string& origin) = 0;

    // The address of the top-level document as it stands now (after route changes too); empty
    // before the first load.
    virtual std::string Address() const = 0;

    // The element the first of queries that matches finds on the live document now, or the first
    // to appear within limitMs (also in a document loaded meanwhile); nullopt when none did, or
    // the wait was abandoned. It returns as soon as the page's own script has drawn the element:
    // the page tells the browser host itself, no polling. After Navigate, the document being
    // left is not looked in, though it shows until the next one arrives. The event loop runs meanwhile. Only
    // what is drawn counts, and a page is drawn only in a view: meet live documents in a page
    // with one.
    // A script dialog (window.alert) that the page shows meanwhile ends the wait too, finding
    // nothing: the listener has been told its words (OnScriptDialog) before the wait returns.
    virtual std::optional<FoundElement> WaitForElement(const std::vector<ElementQuery>& queries,
                                                       int limitMs) = 0;
    // Every element that query finds on the live document now, as WaitForElement would find the
    // first (drawn, innermost), in document order; none after Navigate until the next document.
    virtual std::vector<LiveElement> FindAll(const ElementQuery& query) = 0;

    // Input as a person's on the element a wait found: trusted events (isTrusted), through the
    // view, at the element's position; only on a page whose view was shown (off screen when
    // hidden). Each acts only while the element is still in its document, and returns once the
    // page has seen the input, however long a busy page takes (as the actions above).
    // Press: scrolled into view, a pointer and mouse press and release at its centre, told by the
    // first of the page's pointerup, mouseup and click that reaches the element (or something drawn
    // over it), waited for at most kPressHeardLimitMs. A disabled form control gets no mouse events,
    // and a page that cancels pointerdown gets no mouseup: both are Unknown, never a wait without end.
    static constexpr int kPressHeardLimitMs = 2000;
    virtual PressOutcome Press(const LiveElement& element) = 0;
    // Type: focuses the element and types text (CP932) over what it holds, as a person who selects
    // it all and types: key events, one character each, so that the page's script sees each as a
    // key and an input event (an empty text: one backspace, where the element holds something).
    // Type and Choose give the page 10 s to see the keys and return false when it has not, or when
    // the element does not hold what was typed or chosen once it has (keys it saw elsewhere): typing
    // again over the element is harmless, and keys that never arrive are never told.
    // origin ("https://host[:port]"), when given: the keys go only while the top-level document
    // stands at that origin and the element holds the focus, as checked just before they are sent,
    // so that a navigation or a frame of another origin taking the focus after the element was
    // found gets none of them.
    virtual bool Type(const LiveElement& element, const std::string& text,
                      const std::string& origin = {}) = 0;
    // Choose: on a select, the option whose text is optionText (CP932, white space aside), with the
    // keyboard as a person does it: the select focused, an arrow key per option passed, each a
    // trusted key and change event; false when the select has no such option to choose.
    virtual bool Choose(const LiveElement& select, const std::string& optionText) = 0;
};

}  // namespace kiboro::browser
