#!/usr/bin/env bash
# Builds everything and starts the address book in the current terminal,
# with its files in the current directory of the caller.
set -euo pipefail
here=$(pwd)
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build"
cd "$here"
exec "$root/build/apps/adressbuch/adressbuch" "$@"
