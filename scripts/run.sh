#!/usr/bin/env bash
# Installs what is missing, builds, and starts the lobby client. Arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
exec build/src/app/marlix-lobby "$@"
