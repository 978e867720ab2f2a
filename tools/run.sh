#!/usr/bin/env bash
# Installs what is missing, builds the program, installs it for this user and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BV_BUILD_DIR:-$root/build}
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh"
if [ ! -x "$build/bin/brevindo" ]; then
  echo "The program cannot start yet: its entry point is not built." >&2
  exit 1
fi
exec "$build/bin/brevindo" "$@"
