#!/usr/bin/env bash
# Runs a command on a virtual screen under a real window manager (openbox), which frames and places
# windows as a user's desktop does; the command's exit status is this script's.
# Usage: with-window-manager.sh COMMAND [ARG...]
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
    # Started by openbox once it manages the screen: run the command, keep its status, end openbox.
    status_file=$2
    shift 2
    status=0
    "$@" || status=$?
    echo "$status" > "$status_file"
    openbox --exit
    exit 0
fi

status_file=$(mktemp)
trap 'rm -f "$status_file"' EXIT
inside=$(printf '%q ' bash "$0" --inside "$status_file" "$@")
xvfb-run -a -s "-screen 0 1280x800x24" openbox --startup "$inside"
status=$(cat "$status_file")
exit "${status:-1}"
