#!/usr/bin/env bash
# clang-tidy (.clang-tidy-qt) over the Qt sources of src/: the files whose compile command in the
# build folder's compile database uses Qt. The Qt-free ones are `make tidy`'s.
set -euo pipefail
build="${1:?usage: tidy-qt.sh BUILD_FOLDER}"
root="$(cd "$(dirname "$0")/.." && pwd)"
files=$(python3 - "$build/compile_commands.json" "$root/src/" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
print("\n".join(sorted({e["file"] for e in entries
                        if e["file"].startswith(sys.argv[2]) and "/qt6" in e.get("command", "")})))
PY
)
[ -n "$files" ] || { echo "tidy-qt: no Qt sources in $build/compile_commands.json" >&2; exit 1; }
# One clang-tidy per file, as many at a time as there are cores; any finding fails the run.
echo "$files" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet --config-file="$root/.clang-tidy-qt"
