#!/usr/bin/env bash
# Installs what is missing, builds the program, installs it for this user and starts it.
# The installation step writes the marker config.ini into the program's data folder
# ($XDG_DATA_HOME/Brevindo, by default ~/.local/share/Brevindo); without it the program
# asks the user to reinstall.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BV_BUILD_DIR:-$root/build}
if [ "${BV_SKIP_DEPS:-0}" != 1 ]; then bash "$root/tools/install-deps.sh"; fi
if [ "${BV_SKIP_BUILD:-0}" != 1 ]; then bash "$root/tools/build.sh"; fi
if [ ! -x "$build/bin/brevindo" ]; then
  echo "The program was not built: $build/bin/brevindo is missing." >&2
  exit 1
fi
data=${XDG_DATA_HOME:-$HOME/.local/share}/Brevindo
mkdir -p "$data"
chmod 700 "$data"
if [ ! -f "$data/config.ini" ]; then
  printf '[Main]\r\ninstalled=1\r\n' > "$data/config.ini"
fi
exec "$build/bin/brevindo" "$@"
