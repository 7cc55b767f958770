#include "browser/webengine/DocumentSnapshot.h"

#include <charconv>
#include <string_view>

#include "qt/QtText.h"
#include "text/SourceEncoding.h"

namespace kiboro::browser {

namespace {

// The answer is a flat text rather than JSON: for a page of thousands of controls, parsing JSON
// cost more than the script itself, and a flat text converts to CP932 in a single call. Control
// characters 1 to 3 cannot stand inside CP932 double-byte characters (trail bytes are 0x40 and
// up), so the converted bytes split exactly where the script put them; the script blanks any that
// a page's texts hold.
//   url 1 charset 2 element 2 element ... 3 html
// and each element, its fields separated by 1 (lists of indices joined by commas):
//   0 tag class id [innerText]                         other (innerText for SPAN only)
//   1 tag class id action controls                     form
//   2 tag class id type name value src checked         input
//   3 tag class id name options selectedIndex          select
//   4 tag class id value text index selected           option
// Forms are read through the prototype's accessors: a control named "action", "id" or
// "elements" hides the property of that name on the form object itself.
// The script keeps the nodes it enumerated, under the snapshot's id, in a global of the isolated
// world it runs in (the page cannot see or change it, and a new document starts without it), so
// that later writes reach the very node an index named in this snapshot.
const char kScript[] = R"JS((function (id) {
  var all = document.all, n = all.length, at = new Map(), nodes = new Array(n), out = new Array(n), i, j;
  var attr = Element.prototype.getAttribute;
  var tagOf = Object.getOwnPropertyDescriptor(Element.prototype, 'tagName').get;
  var F = HTMLFormElement.prototype;
  var actionOf = Object.getOwnPropertyDescriptor(F, 'action').get;
  var controlsOf = Object.getOwnPropertyDescriptor(F, 'elements').get;
  var mark = /[\u0001-\u0003]/, marks = /[\u0001-\u0003]/g;
  function s(text) { return mark.test(text) ? text.replace(marks, ' ') : text; }
  function indices(list) {
    var r = [];
    for (j = 0; j < list.length; j++) { var p = at.get(list[j]); if (p !== undefined) r.push(p); }
    return r.join(',');
  }
  for (i = 0; i < n; i++) { nodes[i] = all[i]; at.set(nodes[i], i); }
  globalThis.kiboroSnapshot = { id: id, nodes: nodes,
    connected: Object.getOwnPropertyDescriptor(Node.prototype, 'isConnected').get };
  for (i = 0; i < n; i++) {
    var e = nodes[i], t = tagOf.call(e), head = s(t) + '\u0001' + s(attr.call(e, 'class') || '') + '\u0001' + s(attr.call(e, 'id') || '');
    if (e instanceof HTMLFormElement) out[i] = '1\u0001' + head + '\u0001' + s(actionOf.call(e)) + '\u0001' + indices(controlsOf.call(e));
    else if (e instanceof HTMLInputElement)
      out[i] = '2\u0001' + head + '\u0001' + s(e.type) + '\u0001' + s(e.name) + '\u0001' + s(e.value) + '\u0001' + s(e.src) + '\u0001' + (e.checked ? 1 : 0);
    else if (e instanceof HTMLSelectElement) out[i] = '3\u0001' + head + '\u0001' + s(e.name) + '\u0001' + indices(e.options) + '\u0001' + e.selectedIndex;
    else if (e instanceof HTMLOptionElement) out[i] = '4\u0001' + head + '\u0001' + s(e.value) + '\u0001' + s(e.text) + '\u0001' + e.index + '\u0001' + (e.selected ? 1 : 0);
    else if (t === 'SPAN') out[i] = '0\u0001' + head + '\u0001' + s(e.innerText);
    else out[i] = '0\u0001' + head;
  }
  var root = document.documentElement, doctype = document.doctype;
  var html = (doctype ? new XMLSerializer().serializeToString(doctype) + '\n' : '') + (root ? root.outerHTML : '');
  return s(document.URL) + '\u0001' + s(document.characterSet) + (n ? '\u0002' : '') + out.join('\u0002') + '\u0003' + html;
}))JS";

// The fields of one record, split at a separator byte.
class Fields {
  public:
    Fields(std::string_view text, char separator) : Rest_(text), Separator_(separator) {}

    bool AtEnd() const { return Done_; }

    std::string_view Next() {
        if (Done_) return {};
        const std::size_t end = Rest_.find(Separator_);
        const std::string_view field = Rest_.substr(0, end);
        if (end == std::string_view::npos) {
            Done_ = true;
        } else {
            Rest_.remove_prefix(end + 1);
        }
        return field;
    }

  private:
    std::string_view Rest_;
    char Separator_;
    bool Done_ = false;
};

// The input types the steps and the reader were written against; the browser reports newer ones
// (number, tel, search, ...) that such an engine knew nothing of and reported as "text", so a
// quantity field of type number is still the "units" text field they look for.
std::string ClassicInputType(std::string_view type) {
    static constexpr std::string_view kKnown[] = {"text",   "password", "hidden", "checkbox", "radio",
                                                  "submit", "reset",    "button", "image",    "file"};
    for (const std::string_view known : kKnown) {
        if (type == known) return std::string(type);
    }
    return "text";
}

int ToInt(std::string_view text, int fallback) {
    int value = fallback;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

std::vector<int> ToIndices(std::string_view text, int count) {
    std::vector<int> indices;
    if (text.empty()) return indices;
    Fields list(text, ',');
    while (!list.AtEnd()) {
        const int i = ToInt(list.Next(), -1);
        if (i >= 0 && i < count) indices.push_back(i);
    }
    return indices;
}

DomElement ReadElement(std::string_view record, int count) {
    Fields fields(record, '\x01');
    const std::string_view kind = fields.Next();
    DomElement element;
    element.tagName = fields.Next();
    element.className = fields.Next();
    element.id = fields.Next();
    if (kind == "1") {
        element.kind = DomElement::Kind::Form;
        element.action = fields.Next();
        element.controls = ToIndices(fields.Next(), count);
    } else if (kind == "2") {
        element.kind = DomElement::Kind::Input;
        element.type = ClassicInputType(fields.Next());
        element.name = fields.Next();
        element.value = fields.Next();
        element.src = fields.Next();
        element.checked = fields.Next() == "1";
    } else if (kind == "3") {
        element.kind = DomElement::Kind::Select;
        element.name = fields.Next();
        element.options = ToIndices(fields.Next(), count);
        element.selectedIndex = ToInt(fields.Next(), -1);
    } else if (kind == "4") {
        element.kind = DomElement::Kind::Option;
        element.value = fields.Next();
        element.text = fields.Next();
        element.index = ToInt(fields.Next(), 0);
        element.selected = fields.Next() == "1";
    } else {
        element.innerText = fields.Next();
    }
    return element;
}

}  // namespace

QString DocumentSnapshotScript(quint64 snapshotId) {
    static const QString script = QString::fromLatin1(kScript);
    return script + QLatin1Char('(') + QString::number(snapshotId) + QLatin1Char(')');
}

std::optional<Document> ReadDocumentSnapshot(const QString& snapshot) {
    const qsizetype htmlMark = snapshot.indexOf(QChar(3));
    if (htmlMark < 0) return std::nullopt;
    const std::string texts = FromQString(snapshot.left(htmlMark));

    Fields records(texts, '\x02');
    Fields head(records.Next(), '\x01');
    Document document;
    document.url = head.Next();
    const std::string characterSet(head.Next());
    const QByteArray html = snapshot.mid(htmlMark + 1).toUtf8();
    document.source = EncodeDocumentText(
        std::string_view(html.constData(), static_cast<std::size_t>(html.size())), characterSet);

    std::vector<std::string_view> elements;
    while (!records.AtEnd()) elements.push_back(records.Next());
    const int count = static_cast<int>(elements.size());
    document.all.reserve(elements.size());
    for (const std::string_view record : elements) document.all.push_back(ReadElement(record, count));
    return document;
}

}  // namespace kiboro::browser
