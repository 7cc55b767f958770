#!/bin/sh
# Runs a Qt test binary with no display, with the browser engine's own switches: the offscreen
# platform; no Chromium sandbox, which cannot start as root (CI runs as root); and trust in the
# marketplace simulator's test certificate, by its public key's hash, for this process and its
# children only (the product itself still refuses every certificate error). ctest starts every
# browser and e2e test through this.
pin_file="$(dirname "$0")/../tools/marketsim/tls/spki-sha256.txt"
pin="$(cat "$pin_file")" || exit 1
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }--ignore-certificate-errors-spki-list=$pin"
exec "$@"
