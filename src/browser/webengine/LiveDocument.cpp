/*
 * Builds, as text, the JavaScript that finds, watches, presses, types into and chooses elements of
 * a loaded page, and turns the answers into C++ values; running the scripts is left to the caller.
 * The bootstrap has to run first in each document, since it creates globalThis.kiboroLive, the
 * state the other scripts share. A look or a watch registers the node it finds under a handle, and
 * press, typing and choice start from that handle. Answers come back two ways: at once as the
 * script's result, and later through live.send, marked with the caller's token.
 */
#include "browser/webengine/LiveDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <utility>

#include "qt/QtText.h"
#include "text/Cp932.h"

namespace kiboro::browser {

namespace {

// The registry and the helpers every live script uses, kept in the isolated world as kiboroLive.
// send() queues what the page tells until the web channel is up (one round trip after the document
// was created).
constexpr char kBootstrap[] = R"JS(
(function () {
  'use strict';
  var live = {nodes: new Map(), texts: new Map(), watches: new Map(), host: null, queue: []};
  live.send = function (kind, token, value) {
    if (live.host) live.host.tell(kind, token, value);
    else live.queue.push([kind, token, value]);
  };
  function squeeze(text) { return String(text || '').replace(/[\s\u3000]+/g, ''); }
  // Drawn: a box larger than 0x0, not hidden, and not cut away by an ancestor that clips (a closed
  // dialog kept in the document as a clipping box of no size, its contents at their full size).
  // A scrolling ancestor counts only by its own size: what it scrolls out of sight is still drawn.
  function drawn(node) {
    var box = node.getBoundingClientRect();
    if (!(box.width > 0 && box.height > 0) || getComputedStyle(node).visibility === 'hidden') return false;
    for (var a = node.parentElement; a; a = a.parentElement) {
      var style = getComputedStyle(a);
      var clips = /hidden|clip/.test(style.overflowX + ' ' + style.overflowY);
      var scrolls = /auto|scroll/.test(style.overflowX + ' ' + style.overflowY);
      if (!clips && !scrolls) continue;
      var r = a.getBoundingClientRect();
      if (!(r.width > 0 && r.height > 0)) return false;
      if (clips && (box.right <= r.left || box.left >= r.right || box.bottom <= r.top || box.top >= r.bottom))
        return false;
    }
    return true;
  }
  function textOf(node) { return node.innerText !== undefined ? node.innerText : node.textContent; }
  function textMatches(query, node) {
    if (query.match === 'any') return true;
    var text = squeeze(textOf(node)), wanted = squeeze(query.text);
    switch (query.match) {
      case 'nonempty': return text.length > 0;
      case 'exact': return text === wanted;
      case 'contains': return text.indexOf(wanted) >= 0;
      case 'endswith': return text.length >= wanted.length && text.slice(text.length - wanted.length) === wanted;
    }
    return false;
  }
  function all(scope, css) {
    try { return scope.querySelectorAll(css); } catch (e) { return []; }
  }
  // It holds a drawn element for each of the query's holds.
  function holds(query, node) {
    return (query.holds || []).every(function (held) {
      return Array.prototype.some.call(all(node, held.css), function (inner) {
        return drawn(inner) && textMatches(held, inner);
      });
    });
  }
  // A look found it before under one of the query's except handles, and its text is as it was then.
  function excepted(query, node) {
    return (query.except || []).some(function (handle) {
      return live.nodes.get(handle) === node && live.texts.get(handle) === String(textOf(node) || '');
    });
  }
  function fits(query, node) {
    return drawn(node) && textMatches(query, node) && holds(query, node) && !excepted(query, node);
  }
  // The elements css names in the query's scope: the document, or the descendants of the live
  // element it looks within (none once that element is gone).
  function candidates(query) {
    var scope = query.within ? live.element(query.within) : document;
    if (!scope) return [];
    return all(scope, query.css);
  }
  // A match that holds no match of its own: the text's own element, not a container around it.
  function matches(query, node) {
    if (!fits(query, node)) return false;
    var inner = all(node, query.css);
    for (var k = 0; k < inner.length; ++k) if (fits(query, inner[k])) return false;
    return true;
  }
  function findOne(query) {
    var all = candidates(query);
    for (var i = 0; i < all.length; ++i) if (matches(query, all[i])) return all[i];
    return null;
  }
  live.describe = function (node, handle) {
    live.nodes.set(handle, node);
    var text = String(textOf(node) || '');
    live.texts.set(handle, text);
    var disabled = node.disabled === true || node.getAttribute('aria-disabled') === 'true';
    return {handle: handle, url: String(location.href), tagName: node.tagName, text: text,
            value: typeof node.value === 'string' ? node.value : '', disabled: disabled};
  };
  live.look = function (queries, handle) {
    if (live.left) return null;
    for (var i = 0; i < queries.length; ++i) {
      var node = findOne(queries[i]);
      if (node) return {query: i, element: live.describe(node, handle)};
    }
    return null;
  };
  // Every element query finds, in document order, registered under handles from firstHandle on;
  // at most most of them.
  live.lookAll = function (query, firstHandle, most) {
    var all = live.left ? [] : candidates(query), out = [];
    for (var i = 0; i < all.length && out.length < most; ++i)
      if (matches(query, all[i])) out.push(live.describe(all[i], firstHandle + out.length));
    return out;
  };
  live.element = function (handle) {
    var node = live.nodes.get(handle);
    return node && node.isConnected ? node : null;
  };
  live.squeeze = squeeze;
  live.drawn = drawn;
  globalThis.kiboroLive = live;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    live.host = channel.objects.%1;
    var queued = live.queue;
    live.queue = [];
    queued.forEach(function (told) { live.host.tell(told[0], told[1], told[2]); });
  });
})();
)JS";

// These names must equal the cases of textMatches in the bootstrap. A name missing there falls
// through its switch to false, so the query would silently match nothing.
QLatin1StringView MatchName(TextMatch match) {
    switch (match) {
        case TextMatch::Any:
            return QLatin1StringView("any");
        case TextMatch::NonEmpty:
            return QLatin1StringView("nonempty");
        case TextMatch::Exact:
            return QLatin1StringView("exact");
        case TextMatch::Contains:
            return QLatin1StringView("contains");
        case TextMatch::EndsWith:
            return QLatin1StringView("endswith");
    }
    // Reached only by a value outside the enumerators listed; the element's text is then not
    // tested at all.
    return QLatin1StringView("any");
}

// The keys are read by name in the bootstrap (css, text, match, within, holds, except), so a key
// renamed here has to be renamed there as well.
QJsonObject QueryJson(const ElementQuery& query) {
    // Each entry has the css, text and match of a query because textMatches is given either kind.
    // All entries have to be met; an empty list demands nothing.
    QJsonArray holds;
    for (const ElementQuery::Holding& held : query.holds) {
        holds.append(QJsonObject{{QStringLiteral("css"), ToQString(held.css)},
                                 {QStringLiteral("text"), ToQString(held.text)},
                                 {QStringLiteral("match"), MatchName(held.match)}});
    }
    // Handles stay far below 2^53: a number of script is exact for every one.
    QJsonArray except;
    // The script looks these up in Maps keyed by number. A double holding 5 is written as 5 and
    // finds the node registered under the literal 5, whereas a handle sent as a string would find
    // none.
    for (const std::uint64_t handle : query.except) except.append(static_cast<double>(handle));
    // A within of 0 is false in script and means the whole document, so 0 cannot serve as the
    // handle of an element to look within.
    return QJsonObject{{QStringLiteral("css"), ToQString(query.css)},
                       {QStringLiteral("text"), ToQString(query.text)},
                       {QStringLiteral("match"), MatchName(query.match)},
                       {QStringLiteral("within"), static_cast<double>(query.within)},
                       {QStringLiteral("holds"), holds},
                       {QStringLiteral("except"), except}};
}

// The order is kept because an answer names its query by position: {query: 1} means the second one
// given. JSON is a valid script expression, so the text is pasted in as an argument without
// parsing.
QString QueriesJson(const std::vector<ElementQuery>& queries) {
    QJsonArray array;
    for (const ElementQuery& query : queries) array.append(QueryJson(query));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// text as a string literal of script.
QString ScriptString(const QString& text) {
    // QJsonDocument takes only an array or an object at its top, so the text is wrapped in an
    // array and taken out again by script: a"b becomes ["a\"b"][0]. The JSON writer does the
    // escaping of quotes, backslashes and line breaks.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)) +
           QStringLiteral("[0]");
}

std::optional<LiveElement> ReadElement(const QVariant& answer) {
    const QVariantMap element = answer.toMap();
    bool handleOk = false;
    const double handle = element.value(QStringLiteral("handle")).toDouble(&handleOk);
    // A null answer gives an empty map, whose missing handle fails the conversion and ends here.
    // Only the handle is required: other missing fields become empty text or false.
    if (!handleOk || handle < 1) return std::nullopt;
    LiveElement out;
    out.handle = static_cast<std::uint64_t>(handle);
    out.url = FromQString(element.value(QStringLiteral("url")).toString());
    out.tagName = FromQString(element.value(QStringLiteral("tagName")).toString());
    out.text = FromQString(element.value(QStringLiteral("text")).toString());
    out.value = FromQString(element.value(QStringLiteral("value")).toString());
    out.disabled = element.value(QStringLiteral("disabled")).toBool();
    return out;
}

}  // namespace

// The channel's source stands first because the bootstrap ends by constructing a QWebChannel. The
// newline keeps a closing line comment in that source from swallowing the bootstrap's start.
QString LiveDocumentBootstrap(const QString& webChannelSource) {
    // arg applies to the bootstrap alone, before the joining, so percent signs in the channel's
    // source are left as they are. In the bootstrap itself, a percent sign followed by a digit
    // would be taken for a marker.
    return webChannelSource + QLatin1Char('\n') +
           QString::fromUtf8(kBootstrap).arg(QLatin1StringView(kLiveHostObject));
}

// Looks first and arms the observer only when nothing matches, all in one synchronous call, so no
// change can slip in between. The observer disconnects before it tells, so a watch tells at most
// once. The token is both the handle of the element found and the key in live.watches; a second
// watch under the same token would replace the first one's entry and put it out of UnwatchScript's
// reach. Null also comes back, with nothing armed, where the bootstrap has not run.
QString WatchScript(const std::vector<ElementQuery>& queries, quint64 token, bool tellAtOnce) {
    // The observer looks again at every change of the document: the element is told within the
    // task that drew it.
    return QStringLiteral(
               "(function (queries, token, tellAtOnce) {"
               " var live = globalThis.kiboroLive;"
               " if (!live) return null;"
               " var now = live.look(queries, token);"
               " if (now && tellAtOnce) live.send('%1', token, now);"
               " if (now) return now;"
               " var observer = new MutationObserver(function () {"
               "  var found = live.look(queries, token);"
               "  if (!found) return;"
               "  observer.disconnect(); live.watches.delete(token);"
               "  live.send('%1', token, found);"
               " });"
               " observer.observe(document, {subtree: true, childList: true, attributes: true,"
               "                             characterData: true});"
               " live.watches.set(token, observer);"
               " return null;"
               "})(%2, %3, %4)")
        .arg(QLatin1StringView(kToldFound), QueriesJson(queries), QString::number(token),
             tellAtOnce ? QStringLiteral("true") : QStringLiteral("false"));
}

// look and lookAll test the flag, so watches already armed stay armed but find nothing.
// live.element does not test it: a press on a registered handle still works, and typing is refused
// only when bound to an origin. Nothing clears the flag; the next document's bootstrap makes a new
// kiboroLive without it.
QString LeaveScript() {
    return QStringLiteral("if (globalThis.kiboroLive) globalThis.kiboroLive.left = true;");
}

// A watch that has found its element has already removed its own entry, so this then does nothing.
// It takes back neither a message already sent or queued nor the handle registered for the
// element.
QString UnwatchScript(quint64 token) {
    return QStringLiteral(
               "(function (live, token) {"
               " var observer = live && live.watches.get(token);"
               " if (observer) { observer.disconnect(); live.watches.delete(token); }"
               "})(globalThis.kiboroLive, %1)")
        .arg(token);
}

// With firstHandle 40 and most 3, five matches give handles 40, 41 and 42. The caller should keep
// that whole range free: a handle used again replaces the node and text stored under it, which
// later within and except lookups rely on.
QString FindAllScript(const ElementQuery& query, quint64 firstHandle, quint64 most) {
    // One arg call given all the strings fills the markers in a single pass, so a query text that
    // holds "%2" stays as it is. Chained calls would replace it.
    return QStringLiteral(
               "(function (live, query, firstHandle, most) {"
               " return live ? live.lookAll(query, firstHandle, most) : [];"
               "})(globalThis.kiboroLive, %1, %2, %3)")
        .arg(QString::fromUtf8(QJsonDocument(QueryJson(query)).toJson(QJsonDocument::Compact)),
             QString::number(firstHandle), QString::number(most));
}

// The box is measured after the scrolling because the point is relative to the viewport: left 100
// and width 40 give x 120. Both null returns come before the listeners are added, so a refused
// press leaves none behind. Events made by the page's script are not trusted and are passed over.
// One press can raise all three kinds, so the first one accepted removes all the listeners. It
// tells false when the event landed outside the element, for instance on something covering it.
QString PressScript(quint64 handle, quint64 token) {
    // The first of the three tells: a page that cancels pointerdown gets no mouseup, and one that
    // takes the pointer's capture may get no click. A disabled control hears the pointer's events
    // but no mouse event and never acts: its pointerup tells nothing, and the press stays untold.
    return QStringLiteral(
               "(function (live, handle, token) {"
               " var node = live && live.element(handle);"
               " if (!node) return null;"
               " node.scrollIntoView({block: 'center', inline: 'center'});"
               " if (!live.drawn(node)) return null;"
               " var box = node.getBoundingClientRect(), kinds = ['pointerup', 'mouseup', 'click'];"
               " function heard(event) {"
               "  var target = event.target;"
               "  if (!event.isTrusted) return;"
               "  if (event.type === 'pointerup' && target.matches && target.matches(':disabled')) return;"
               "  kinds.forEach(function (kind) { window.removeEventListener(kind, heard, true); });"
               "  live.send('%1', token, node === target || node.contains(target));"
               " }"
               " kinds.forEach(function (kind) { window.addEventListener(kind, heard, true); });"
               " return {x: box.left + box.width / 2, y: box.top + box.height / 2};"
               "})(globalThis.kiboroLive, %2, %3)")
        .arg(QLatin1StringView(kToldPressed), QString::number(handle), QString::number(token));
}

// The result is the number of key releases the listener waits for: 5 characters give 5; none give
// 1 if the field holds text, and 0 if it is empty, in which case no listener is armed and nothing
// is told. characterCount has to count code points, as Array.from does, so a character made of a
// surrogate pair is one. setSelectionRange throws on input types without a text selection, hence
// the fallback to select(). Focus is checked after it is asked for, since an element may refuse
// it.
QString TypeScript(quint64 handle, quint64 token, int characterCount, const QString& origin) {
    // What the input holds is selected, so that the first key typed replaces it, as a person does it;
    // with nothing to type, one backspace takes it away. Keys bound to an origin go only to a
    // document that stands there and is not being left, and never take the focus back from a frame
    // (whose document may be of any origin): a person who clicked into one is left alone there.
    return QStringLiteral(
               "(function (live, handle, token, characters, origin) {"
               " var node = live && live.element(handle);"
               " if (!node) return null;"
               " var active = document.activeElement;"
               " if (origin && (live.left || location.origin !== origin || (active && active.contentWindow)))"
               "  return null;"
               " node.focus();"
               " if (document.activeElement !== node) return null;"
               " var held = typeof node.value === 'string' ? node.value.length : 0;"
               " try { node.setSelectionRange(0, held); } catch (e) { if (node.select) node.select(); }"
               " var count = characters > 0 ? characters : (held > 0 ? 1 : 0), seen = 0;"
               " if (count === 0) return 0;"
               " document.addEventListener('keyup', function heard(event) {"
               "  if (!event.isTrusted || ++seen < count) return;"
               "  document.removeEventListener('keyup', heard, true);"
               "  live.send('%1', token, Array.from(String(node.value)).length === characters);"
               " }, true);"
               " return count;"
               "})(globalThis.kiboroLive, %2, %3, %4, %5)")
        .arg(QLatin1StringView(kToldTyped), QString::number(handle), QString::number(token),
             QString::number(characterCount), ScriptString(origin));
}

// The texts are compared with all white space removed, the ideographic space included, so "A B"
// matches "AB"; of several equal options the first enabled one is taken. A result of 0 means the
// select already stands there: it has the focus, but no listener is armed and nothing will be
// told.
QString ChooseScript(quint64 handle, quint64 token, const QString& optionText) {
    // Steps count the enabled options after the lower index up to and including the higher one.
    // From 1 to 4 with option 3 disabled, options 2 and 4 count and the result is 2; from 4 back
    // to 1, with both ends enabled, it is -2. With nothing selected, from is -1 and option 0 is
    // one step down.
    return QStringLiteral(
               "(function (live, handle, token, wanted) {"
               " var node = live && live.element(handle);"
               " if (!node || !(node instanceof HTMLSelectElement) || node.disabled) return null;"
               " var options = Array.prototype.slice.call(node.options), to = -1;"
               " for (var i = 0; i < options.length && to < 0; ++i)"
               "  if (!options[i].disabled && live.squeeze(options[i].text) === live.squeeze(wanted)) to = i;"
               " if (to < 0) return null;"
               " node.focus();"
               " if (document.activeElement !== node) return null;"
               " var from = node.selectedIndex, steps = 0;"
               " for (var k = Math.min(from, to) + 1; k <= Math.max(from, to); ++k) if "
               "(!options[k].disabled) ++steps;"
               " if (from > to) steps = -steps;"
               " var count = Math.abs(steps), seen = 0;"
               " if (count > 0) document.addEventListener('keyup', function heard(event) {"
               "  if (!event.isTrusted || ++seen < count) return;"
               "  document.removeEventListener('keyup', heard, true);"
               "  live.send('%1', token, node.selectedIndex === to);"
               " }, true);"
               " return steps;"
               "})(globalThis.kiboroLive, %2, %3, %4)")
        .arg(QLatin1StringView(kToldTyped), QString::number(handle), QString::number(token),
             ScriptString(optionText));
}

// The null of a watch that found nothing yet has no query field, so it reads as nullopt rather
// than as query 0. The index refers to the list given to WatchScript.
std::optional<FoundElement> ReadFound(const QVariant& answer) {
    const QVariantMap found = answer.toMap();
    bool queryOk = false;
    const int query = found.value(QStringLiteral("query")).toInt(&queryOk);
    std::optional<LiveElement> element = ReadElement(found.value(QStringLiteral("element")));
    if (!queryOk || query < 0 || !element) return std::nullopt;
    return FoundElement{static_cast<std::size_t>(query), std::move(*element)};
}

// An answer that is no list gives an empty result. Entries without a valid handle are dropped, so
// the handle in each element names it, not its position in the result.
std::vector<LiveElement> ReadFoundAll(const QVariant& answer) {
    std::vector<LiveElement> out;
    for (const QVariant& each : answer.toList()) {
        if (std::optional<LiveElement> element = ReadElement(each)) out.push_back(std::move(*element));
    }
    return out;
}

}  // namespace kiboro::browser
