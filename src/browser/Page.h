#pragma once
// The embedded browser as the item reader and the order flow see it: navigation, the document
// snapshot, writes by element index, and the events of the top-level document.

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

    // The snapshot of the last completed top-level document; nullptr before the first one.
    // Writes below are reflected in it.
    virtual const Document* CurrentDocument() const = 0;

    // Writes, by index into Document::all. An index that is not an element of the right kind
    // is ignored. They reach the browser in the order made.
    virtual void SetValue(int input, const std::string& value) = 0;
    virtual void SetChecked(int input, bool checked) = 0;
    virtual void SetSelectedIndex(int select, int index) = 0;
    virtual void SetSelected(int option, bool selected) = 0;
    virtual void Click(int element) = 0;
    virtual void Submit(int form) = 0;
};

}  // namespace kiboro::browser
