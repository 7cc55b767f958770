#include "browser/webengine/DocumentSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "browser/webengine/SourceEncoding.h"
#include "text/QtText.h"

namespace kiboro::browser {

namespace {

// Each element is one array, to keep the JSON small for pages of thousands of controls:
//   [0, tag, class, id, innerText?]                          other (innerText for SPAN only)
//   [1, tag, class, id, action, [controls]]                   form
//   [2, tag, class, id, type, name, value, src, checked]      input
//   [3, tag, class, id, name, [options], selectedIndex]       select
//   [4, tag, class, id, value, text, index, selected]         option
// Forms are read through the prototype's accessors: a control named "action", "id" or
// "elements" hides the property of that name on the form object itself.
const char kScript[] = R"JS((function () {
  var all = document.all, n = all.length, at = new Map(), out = new Array(n), i, j;
  var attr = Element.prototype.getAttribute;
  var tagOf = Object.getOwnPropertyDescriptor(Element.prototype, 'tagName').get;
  var F = HTMLFormElement.prototype;
  var actionOf = Object.getOwnPropertyDescriptor(F, 'action').get;
  var controlsOf = Object.getOwnPropertyDescriptor(F, 'elements').get;
  function indices(list) {
    var r = [];
    for (j = 0; j < list.length; j++) { var p = at.get(list[j]); if (p !== undefined) r.push(p); }
    return r;
  }
  for (i = 0; i < n; i++) at.set(all[i], i);
  for (i = 0; i < n; i++) {
    var e = all[i], t = tagOf.call(e), c = attr.call(e, 'class') || '', d = attr.call(e, 'id') || '';
    if (e instanceof HTMLFormElement) out[i] = [1, t, c, d, actionOf.call(e), indices(controlsOf.call(e))];
    else if (e instanceof HTMLInputElement)
      out[i] = [2, t, c, d, e.type, e.name, e.value, e.src, e.checked ? 1 : 0];
    else if (e instanceof HTMLSelectElement) out[i] = [3, t, c, d, e.name, indices(e.options), e.selectedIndex];
    else if (e instanceof HTMLOptionElement) out[i] = [4, t, c, d, e.value, e.text, e.index, e.selected ? 1 : 0];
    else if (t === 'SPAN') out[i] = [0, t, c, d, e.innerText];
    else out[i] = [0, t, c, d];
  }
  var root = document.documentElement, doctype = document.doctype;
  var html = (doctype ? new XMLSerializer().serializeToString(doctype) + '\n' : '') + (root ? root.outerHTML : '');
  return JSON.stringify({url: document.URL, charset: document.characterSet, all: out, html: html});
})())JS";

// Most texts of a page are ASCII (tags, names, values); they need no conversion call.
std::string ToCp932(const QJsonValue& value) {
    const QString text = value.toString();
    bool ascii = true;
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return text.toLatin1().toStdString();
    return FromQString(text);
}

std::vector<int> ToIndices(const QJsonValue& value, int count) {
    std::vector<int> indices;
    const QJsonArray array = value.toArray();
    indices.reserve(array.size());
    for (const QJsonValue& index : array) {
        const int i = index.toInt(-1);
        if (i >= 0 && i < count) indices.push_back(i);
    }
    return indices;
}

DomElement ReadElement(const QJsonArray& fields, int count) {
    DomElement element;
    element.tagName = ToCp932(fields.at(1));
    element.className = ToCp932(fields.at(2));
    element.id = ToCp932(fields.at(3));
    switch (fields.at(0).toInt()) {
        case 1:
            element.kind = DomElement::Kind::Form;
            element.action = ToCp932(fields.at(4));
            element.controls = ToIndices(fields.at(5), count);
            break;
        case 2:
            element.kind = DomElement::Kind::Input;
            element.type = ToCp932(fields.at(4));
            element.name = ToCp932(fields.at(5));
            element.value = ToCp932(fields.at(6));
            element.src = ToCp932(fields.at(7));
            element.checked = fields.at(8).toInt() != 0;
            break;
        case 3:
            element.kind = DomElement::Kind::Select;
            element.name = ToCp932(fields.at(4));
            element.options = ToIndices(fields.at(5), count);
            element.selectedIndex = fields.at(6).toInt(-1);
            break;
        case 4:
            element.kind = DomElement::Kind::Option;
            element.value = ToCp932(fields.at(4));
            element.text = ToCp932(fields.at(5));
            element.index = fields.at(6).toInt();
            element.selected = fields.at(7).toInt() != 0;
            break;
        default:
            element.innerText = ToCp932(fields.at(4));
            break;
    }
    return element;
}

}  // namespace

const QString& DocumentSnapshotScript() {
    static const QString script = QString::fromLatin1(kScript);
    return script;
}

std::optional<Document> ReadDocumentSnapshot(const QByteArray& json) {
    const QJsonDocument parsed = QJsonDocument::fromJson(json);
    if (!parsed.isObject()) return std::nullopt;
    const QJsonObject root = parsed.object();
    const QJsonArray all = root.value(QLatin1String("all")).toArray();

    Document document;
    document.url = ToCp932(root.value(QLatin1String("url")));
    document.source = EncodeDocumentText(root.value(QLatin1String("html")).toString().toUtf8().toStdString(),
                                         root.value(QLatin1String("charset")).toString().toStdString());
    const int count = static_cast<int>(all.size());
    document.all.reserve(all.size());
    for (const QJsonValue& element : all) document.all.push_back(ReadElement(element.toArray(), count));
    return document;
}

}  // namespace kiboro::browser
