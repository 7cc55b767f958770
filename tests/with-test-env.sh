#!/bin/sh
# Runs a Qt test binary with no display: the offscreen platform, and Chromium without its sandbox,
# which cannot start as root (CI runs as root). ctest starts every browser and e2e test through this.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export KIBORO_TEST_NO_SANDBOX=1
exec "$@"
