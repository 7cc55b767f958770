#!/bin/sh
# Runs a Qt test binary with no display, with the browser engine's own switches: the offscreen
# platform, and no Chromium sandbox, which cannot start as root (CI runs as root). ctest starts
# every browser and e2e test through this.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_DISABLE_SANDBOX=1
exec "$@"
