#!/bin/sh
# pack-installer.sh SCRIPT PROGRAM OUT: the installer script with the program appended in base64.
set -eu
cat "$1" >"$3.new"
base64 "$2" >>"$3.new"
chmod 755 "$3.new"
mv -f "$3.new" "$3"
