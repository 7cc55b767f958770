#!/usr/bin/env bash
# The Debian package: packs the finished build (cpack only packs), checks what the package holds and
# declares, and runs the program from the unpacked package. As root it then installs the package,
# runs the installed program and removes the package again, also when a check fails. Not as root,
# or when kiboro is installed on this machine already, it stops before installing, as a skipped test.
#
#   package-test.sh CPACK BUILD_FOLDER SOURCE_FOLDER VERSION
set -euo pipefail

cpack=$1 build=$2 source=$3 version=$4
readonly skipped=77  # ctest's SKIP_RETURN_CODE for this test

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kiboro-package-test.XXXXXX")
installed=0
cleanup() {
    if [ "$installed" = 1 ] && ! dpkg --purge kiboro >"$tmp/purge.log" 2>&1; then
        cat "$tmp/purge.log" >&2
        echo "FAIL: the package could not be removed again" >&2
        rm -rf "$tmp"
        exit 1
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Into a folder of this run's own: no package or staging tree of `make package` is touched.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    fail "cpack could not make the package"
fi
debs=("$tmp"/out/kiboro_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single kiboro_*.deb: $(ls "$tmp/out")"
deb=${debs[0]}

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kiboro ] || fail "package name $(field Package)"
case "$(field Version)" in "$version"-*) ;; *) fail "package version $(field Version), not $version-…" ;; esac
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no maintainer or no description"
depends=$(field Depends)
# The program's libraries, and the browser engine's helper process, which it starts but does not link.
for package in libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libcurl4 libqt6webenginecore6-bin libqt6keychain1 \
    libsecret-1-0; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

# The files: all under /usr; the data files are the project's own, where the program and the
# desktop look for them.
root=$tmp/root
dpkg-deb -x "$deb" "$root"
[ "$(ls -A "$root")" = usr ] || fail "the package installs outside /usr: $(ls -A "$root")"
[ -x "$root/usr/bin/kiboro" ] || fail "no /usr/bin/kiboro"
data_files=(
    "usr/share/kiboro/キボロですの使い方.txt"
    "usr/share/kiboro/ダウンロードしたソフトウェアをご使用される前に.txt"
    usr/share/applications/kiboro.desktop
    usr/share/icons/hicolor/64x64/apps/kiboro.png
    usr/share/metainfo/io.github.kiboro.Kiboro.metainfo.xml
)
for file in "${data_files[@]}"; do
    [ -f "$root/$file" ] || fail "no /$file"
    cmp -s "$root/$file" "$source/res/${file##*/}" || fail "/$file differs from res/${file##*/}"
done
# A run path of the build tree would make the installed program load libraries from there.
if readelf -d "$root/usr/bin/kiboro" | grep -Eq '\((RPATH|RUNPATH)\)'; then
    fail "/usr/bin/kiboro carries a run path: $(readelf -d "$root/usr/bin/kiboro" | grep -E 'RPATH|RUNPATH')"
fi
metainfo=$root/usr/share/metainfo/io.github.kiboro.Kiboro.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release entry for $version"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --strict "$metainfo" || fail "the metainfo is not valid AppStream"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/kiboro.desktop" || fail "the desktop entry is not valid"
fi

# Runs the program at $1: its version; the listing of an empty settings file; and the terms of use,
# accepted on a terminal (script gives it one), which it finds only where it looks for its help texts.
check_program() {
    local program=$1 work
    work=$(mktemp -d "$tmp/run.XXXXXX")
    [ "$("$program" --version)" = "kiboro $version" ] || fail "$program --version: $("$program" --version)"
    : >"$work/empty.dat"
    "$program" list --settings "$work/empty.dat" >"$work/list.out" || fail "$program list failed"
    : >"$work/terms.dat"
    printf 'yes\n' | script -qec "$(printf '%q accept-terms --settings %q' "$program" "$work/terms.dat")" \
        /dev/null >"$work/terms.out" 2>&1 || { cat "$work/terms.out" >&2; fail "$program accept-terms failed"; }
    grep -qx 'Agree=1' <(tr -d '\r' <"$work/terms.dat") || fail "$program accept-terms stored no acceptance"
}
check_program "$root/usr/bin/kiboro"

if [ "$(id -u)" != 0 ]; then
    echo "Not root: the package was checked, not installed."
    exit $skipped
fi
status=$(dpkg-query -W -f='${Status}' kiboro 2>/dev/null || true)
case "$status" in
    "" | *not-installed) ;;
    *) echo "kiboro is installed on this machine ($status): left as it is." && exit $skipped ;;
esac
[ ! -e /usr/bin/kiboro ] && [ ! -e /usr/share/kiboro ] || {
    echo "/usr/bin/kiboro or /usr/share/kiboro exists (installed without the package): left as it is."
    exit $skipped
}

# The dependencies are present already (the build needs them), so no package source is asked.
installed=1
dpkg -i "$deb" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "dpkg -i failed"; }
check_program /usr/bin/kiboro
