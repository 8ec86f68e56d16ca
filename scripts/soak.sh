#!/usr/bin/env bash
# The soak: a real marlix-lobbyd of this build tree with a few hundred real loopback clients that chat,
# send private messages, move between rooms, leave and log in again for a fixed time, and one real
# lobby client (bench/soak_client: the lobby's session without windows) that stays in the busiest
# room among them. It prints the server's and the lobby client's memory at the start and the end and
# the connections lost that nobody closed; it fails when one was lost, a login was refused or a line
# went missing. Not a CI test: it runs for minutes.
#   bash scripts/soak.sh [SECONDS] [PLAYERS]      (default 600 s, 300 players)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
players="${2:-300}"
bash scripts/build.sh
build/bench/lobbyd_load --phases soak --soak-seconds "$seconds" --online "$players" --workers 2 \
    --server build/server/marlix-lobbyd --client build/bench/soak_client
