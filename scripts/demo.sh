#!/usr/bin/env bash
# Shows a whole order go through without a marketplace account: starts the simulator, writes a
# temporary settings file with the simulator's account and one order due a minute from now, and
# starts the desktop application pointed at the simulator. Everything is removed at the end.
set -euo pipefail

build="${1:-build}"
sim_bin="$build/tools/marketsim/kiboro-marketsim"
app_bin="$build/src/app/kiboro"
for bin in "$sim_bin" "$app_bin"; do
  [ -x "$bin" ] || { echo "demo: $bin is missing; run make build first" >&2; exit 1; }
done

# The browser engine's own switches, for this run only. Chromium's sandbox cannot start as root;
# the demo only ever loads the local simulator's pages. The simulator's order steps and login are
# https with a test certificate: kiboro is told to trust that one key (by its hash) and no other.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
pin="$(cat "$(dirname "$0")/../tools/marketsim/tls/spki-sha256.txt")"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }--ignore-certificate-errors-spki-list=$pin"

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A throw-away account that only the simulator knows, passed through a file kept out of `ps`.
user="demo-user"
password="demo-$RANDOM$RANDOM"
umask 077
printf 'user=%s\npassword=%s\n' "$user" "$password" > "$work/sim-options"

exec 3< <(exec "$sim_bin" --options "$work/sim-options" --endpoints-out "$work/endpoints.ini" \
                           --log "$work/requests.jsonl")
sim_pid=$!
IFS='=' read -r -t 30 _ port <&3 || { echo "demo: the simulator did not start" >&2; exit 1; }

# The settings file stores the password disguised: the low hex digit of each byte (followed by a
# filler digit) in the first half, the high digits (after a filler digit) in the second half, reversed.
scramble() {
  local text="$1" front="" back="" i hex
  for ((i = 0; i < ${#text}; i++)); do
    hex="$(printf '%02x' "'${text:i:1}")"
    front+="${hex:1:1}0"
    back="0${hex:0:1}$back"
  done
  printf '%s%s' "$front" "$back"
}

due=$(( $(date +%s) + ${DEMO_DELAY:-60} ))
{
  printf '[Setting]\r\nAgree=1\r\nUserID=%s\r\nPassword=%s\r\n' "$user" "$(scramble "$password")"
  printf 'TopFlg=0\r\nMinimize=0\r\nShowOrderWindow=1\r\nUseQuickOrder=1\r\n'
  printf 'AutoOrderSelectPaymentNo=1\r\nAutoOrderSelectDeliveryNo=1\r\n'
  printf '[1]\r\nID=10000001\r\nURL=http://item.localhost:%s/sim-shop/option-item/\r\n' "$port"
  printf 'Name=Demo item\r\nShopURL=sim-shop\r\nShopName=Simulator shop\r\nStatus=\r\nPrice=1,980\r\n'
  printf 'OrderCnt=1\r\nOrderTime=%s\r\nOption1_Type=select\r\nOption1_Value=M\r\nOption1_Name=size\r\n' "$due"
} > "$work/kiboro.dat"

echo "demo: simulator on port $port; the order falls due at $(date -d "@$due" '+%H:%M:%S')."
echo "demo: the order window opens about 30 seconds before; close kiboro to end the demo."
"$app_bin" --settings "$work/kiboro.dat" --endpoints "$work/endpoints.ini" || true
echo "demo: pages the simulator served, and committed orders:"
grep -o '"page":"[^"]*"' "$work/requests.jsonl" | sort | uniq -c || true
echo "  commits: $(grep -c '"event":"commit"' "$work/requests.jsonl" || true)"
