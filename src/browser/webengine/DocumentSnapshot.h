#pragma once
// The one script that copies a loaded document into a browser::Document, and the reading of its
// answer. Run in an isolated world, so the page's own scripts cannot change what it sees.

#include <QString>
#include <optional>

#include "browser/Dom.h"

namespace kiboro::browser {

// Script whose result is one text: the document's address, character set and every element of
// document.all in order, as fields between control characters, then the document's HTML.
// It leaves globalThis.kiboroSnapshot in its world: { id: snapshotId, nodes: the elements in the
// order of Document::all, connected: the isConnected getter of Node.prototype }.
QString DocumentSnapshotScript(quint64 snapshotId);

// The Document described by the script's result; nullopt when the text is not one.
// Texts become CP932; the source is re-encoded into the document's own character set.
std::optional<Document> ReadDocumentSnapshot(const QString& snapshot);

}  // namespace kiboro::browser
