#!/usr/bin/env bash
# clang-tidy (.clang-tidy-qt) over the Qt sources of src/: the files whose compile command in the
# build folder's compile database uses Qt. The Qt-free ones are `make tidy`'s.
set -euo pipefail
build="${1:?usage: tidy-qt.sh BUILD_FOLDER}"
root="$(cd "$(dirname "$0")/.." && pwd)"
# Their commands go to a database of their own without the precompiled Qt header: clang cannot read
# GCC's, and each file is checked with just the headers it includes itself.
mkdir -p "$build/tidy-qt"
files=$(python3 - "$build/compile_commands.json" "$root/src/" "$build/tidy-qt/compile_commands.json" <<'PY'
import json, re, sys
entries = [e for e in json.load(open(sys.argv[1]))
           if e["file"].startswith(sys.argv[2]) and "/qt6" in e.get("command", "")]
for e in entries:
    e["command"] = re.sub(r" -Winvalid-pch| -include \S*/cmake_pch\.hxx", "", e["command"])
json.dump(entries, open(sys.argv[3], "w"), indent=1)
print("\n".join(sorted({e["file"] for e in entries})))
PY
)
[ -n "$files" ] || { echo "tidy-qt: no Qt sources in $build/compile_commands.json" >&2; exit 1; }
# One clang-tidy per file, as many at a time as there are cores; any finding fails the run.
echo "$files" | xargs -P "$(nproc)" -n 1 clang-tidy-22 -p "$build/tidy-qt" --quiet --config-file="$root/.clang-tidy-qt"
