#!/usr/bin/env bash
# Installs what is missing, builds, and starts the lobby client. Without --server it first starts a
# lobby server of its own on 127.0.0.1:9020 with a dozen demo players (unless one listens there
# already) and stops it again when the client exits. Arguments go to the client.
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
    (exec 3<>/dev/tcp/127.0.0.1/9020) 2>/dev/null
}

server_pid=""
if ! listening; then
    log="${XDG_RUNTIME_DIR:-/tmp}/marlix-lobbyd.log"
    build/server/marlix-lobbyd --listen 127.0.0.1:9020 --demo 12 2>"$log" &
    server_pid=$!
    trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        listening && break
        if ! kill -0 "$server_pid" 2>/dev/null; then
            echo "marlix-lobbyd did not start; its log:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "A lobby server runs on 127.0.0.1:9020 for this session (log: $log)."
fi

"${client[@]}" --server 127.0.0.1:9020 "$@"
