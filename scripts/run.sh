#!/usr/bin/env bash
# Installs what is missing, builds, and starts the lobby client. Without --server it first starts a
# lobby server of its own with a dozen demo players (unless one listens there already), plain on
# 127.0.0.1:9020 and with TLS on 127.0.0.1:9021, where the client connects: its certificate comes
# from a certificate authority of this machine's own, made on the first run in the server's data
# folder (tls/ca.pem is the one the client trusts). It also serves the lobby web site (the games'
# installers and the lobby's own) on 127.0.0.1:9080, installs the demo game Plonk for this user so
# that a game can be hosted at once, and stops what it started when the client exits. Arguments go
# to the client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh

client=(build/src/app/marlix-lobby)
for arg in "$@"; do
    case "$arg" in
        --server|--server=*|-h|--help|-v|--version) exec "${client[@]}" "$@" ;;
    esac
done

listening() {
    (exec 3<>/dev/tcp/127.0.0.1/"${1:-9020}") 2>/dev/null
}

started=()
trap 'for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done' EXIT

if ! listening 9080; then
    python3 -m http.server --bind 127.0.0.1 --directory build/site 9080 >/dev/null 2>&1 &
    started+=($!)
fi
# The demo game, as the lobby's own download would install it.
sh build/site/games/plonk/marlix-plonk-setup.sh /SP- /silent /noicons

tls="${XDG_DATA_HOME:-$HOME/.local/share}/marlix-lobbyd/tls"
bash scripts/local-ca.sh "$tls"
if ! listening 9021; then
    log="${XDG_RUNTIME_DIR:-/tmp}/marlix-lobbyd.log"
    # The last runs' logs stay beside this one: .1 is the run before, up to .4.
    for n in 3 2 1; do
        if [ -f "$log.$n" ]; then mv -f "$log.$n" "$log.$((n + 1))"; fi
    done
    if [ -f "$log" ]; then mv -f "$log" "$log.1"; fi
    build/server/marlix-lobbyd --listen 127.0.0.1:9020 --tls-listen 127.0.0.1:9021 --tls-cert "$tls/server.pem" \
        --tls-key "$tls/server.key" --demo 12 2>"$log" &
    server_pid=$!
    started+=("$server_pid")
    for _ in $(seq 100); do
        listening 9021 && break
        if ! kill -0 "$server_pid" 2>/dev/null; then
            echo "marlix-lobbyd did not start; its log:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "A lobby server runs on 127.0.0.1:9020 and, with TLS, on 127.0.0.1:9021 for this session (log: $log)."
fi

status=0
"${client[@]}" --server 127.0.0.1:9021 --tls --tls-ca "$tls/ca.pem" --site http://127.0.0.1:9080/ "$@" || status=$?
# A lobby that closed to update itself comes back through its updater, which fetches from this site
# and starts the lobby again on this server: both stay while the updater or that lobby runs.
while pgrep -f "^$PWD/build/src/app/marlix-lobby" >/dev/null; do
    sleep 1
done
exit "$status"
