#!/usr/bin/env bash
# Builds everything with the sanitizers and runs every test through CTest:
#   bash tools/sanitize.sh address   AddressSanitizer, LeakSanitizer and UBSan, in build-asan/
#   bash tools/sanitize.sh thread    ThreadSanitizer, in build-tsan/
# The suppressions in tests/sanitizers cover the system libraries only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  address) san=address,undefined; build=${BV_BUILD_DIR:-$root/build-asan} ;;
  thread)  san=thread;            build=${BV_BUILD_DIR:-$root/build-tsan} ;;
  *) echo "usage: $0 address|thread" >&2; exit 2 ;;
esac
bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBV_SANITIZE="$san" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
