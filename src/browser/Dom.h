#pragma once
// A snapshot of a loaded document: every element of its all-elements collection, in document
// order, with what the item reader and the order steps read of it. Texts are CP932 bytes.
// The snapshot is taken once per document completion, so the logic walks plain memory instead of
// crossing into the browser for every read.

#include <string>
#include <vector>

namespace kiboro::browser {

struct DomElement {
    enum class Kind { Other, Form, Input, Select, Option };

    Kind kind = Kind::Other;
    std::string tagName;    // upper case, as HTML documents give it
    std::string className;  // the class attribute
    std::string id;
    std::string innerText;  // read for span elements only; empty for every other element

    // Input, select: the name attribute. Input, option: the value. Empty when the browser gives none.
    std::string name;
    std::string value;

    // Form: its action address, absolute as the browser resolves it, and its controls
    // (form.elements) as indices into Document::all.
    std::string action;
    std::vector<int> controls;

    // Input: its type in lower case as an engine that knows only text, password, hidden, checkbox,
    // radio, submit, reset, button, image and file reports it: any other type reads "text".
    // Then the image address and the checked state.
    std::string type;
    std::string src;
    bool checked = false;

    // Select: its option elements as indices into Document::all, and the selected index.
    std::vector<int> options;
    int selectedIndex = -1;

    // Option: displayed text, position in its select, selected state.
    std::string text;
    int index = 0;
    bool selected = false;
};

struct Document {
    std::string url;     // address of the top-level document
    std::string source;  // the page's bytes in the document's own encoding (EUC-JP for the marketplace)
    std::vector<DomElement> all;

    // The element at an index of all; nullptr for an index outside it.
    const DomElement* At(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < all.size()
                   ? &all[static_cast<std::size_t>(index)]
                   : nullptr;
    }
};

}  // namespace kiboro::browser
