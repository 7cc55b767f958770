#pragma once
// The scripts that meet the live document (the elements a table query finds, the press and the
// typing aimed at them) and the reading of their answers. They run in the snapshot's isolated world,
// so the page's own scripts neither see nor change them. The page tells the host of what it saw
// through a web channel object of that world (kLiveHostObject), without being asked.

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "browser/Page.h"

namespace kiboro::browser {

// The name of the host's object in the isolated world's web channel.
inline constexpr char kLiveHostObject[] = "kiboroHost";

// What the page tells the host (the first argument of the host object's tell).
inline constexpr char kToldFound[] = "found";      // a watched query matched: {query, element}
inline constexpr char kToldPressed[] = "pressed";  // the press was heard: true when on the element
inline constexpr char kToldTyped[] = "typed";      // the last key typed reached the page

// Runs at the creation of every document, in the isolated world: the registry of live elements
// and the web channel to the host (qwebchannel.js, given as its source, is run first).
QString LiveDocumentBootstrap(const QString& webChannelSource);

// Script whose result is the first of queries that matches now ({query, element}), or null after it
// has armed a watch that tells kToldFound with token as soon as one matches. The element found is
// registered under token. tellAtOnce: a match found at once is told as well (a script run at a
// document's creation, whose result nobody reads).
QString WatchScript(const std::vector<ElementQuery>& queries, quint64 token, bool tellAtOnce);
// Marks the document as being left: its looks find nothing from then on, so that a wait that
// follows a navigation finds the elements of the next document only, never those of the one that
// still shows until the next arrives.
QString LeaveScript();
// Ends the watch of token, if still armed.
QString UnwatchScript(quint64 token);

// Script whose result is every element query finds now (drawn, innermost, as a watch finds the
// first), in document order, registered under handles firstHandle, firstHandle + 1, ...: at most
// most of them; none in a document being left.
QString FindAllScript(const ElementQuery& query, quint64 firstHandle, quint64 most);

// Script whose result is the centre of the element of handle in the viewport's CSS pixels
// ({x, y}), after scrolling it into view, with listeners armed that tell kToldPressed for token
// once, at the first trusted pointerup, mouseup or click that reaches the page; null when the
// element is gone or not drawn.
// Each press, typing and choice tells under a token of its own: a listener left armed by input that
// never came cannot answer for a later one.
QString PressScript(quint64 handle, quint64 token);
// Script whose result is the number of keys to type into the element of handle (null when it is gone
// or cannot take the focus): it focuses the element and selects what it holds, so that the first
// key replaces it, and arms a listener that tells kToldTyped for token when the page has seen that many
// trusted key releases: whether the element then holds characterCount characters (keys the page saw
// elsewhere, or twice, leave it holding another number). characterCount keys, or, with nothing to
// type, one backspace where the element holds something. origin (non-empty): null unless the
// document stands at exactly that origin, is not being left, and no frame of it holds the focus.
QString TypeScript(quint64 handle, quint64 token, int characterCount, const QString& origin);

// Script whose result is the number of options to pass with the arrow keys, negative upwards, from
// the option the select of handle stands on to the first enabled one whose text is optionText (white
// space aside), disabled options not counted, as the keys pass them; null when the element is no
// select, has no such option or cannot take the focus. It focuses the select and arms a listener that
// tells kToldTyped for token once the page has seen that many trusted key releases: whether the select then
// stands on that option.
QString ChooseScript(quint64 handle, quint64 token, const QString& optionText);

// The element in an answer of WatchScript or kToldFound; nullopt when it is not one.
std::optional<FoundElement> ReadFound(const QVariant& answer);
// The elements in an answer of FindAllScript.
std::vector<LiveElement> ReadFoundAll(const QVariant& answer);

}  // namespace kiboro::browser
