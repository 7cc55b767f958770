#pragma once
// The embedded browser as the item reader and the order flow see it: navigation, the document
// snapshot, writes and actions on the elements a snapshot found, and the events of the top-level
// document.

#include <memory>
#include <string>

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
};

}  // namespace kiboro::browser
