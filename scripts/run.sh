#!/usr/bin/env bash
# Installs what is missing, builds Vandrelle and starts it in build/demo/, which holds a
# sample sysconf.dat and the music. Any arguments are passed to cmake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DVANDRELLE_TESTS=OFF -DVANDRELLE_BENCH=OFF "$@"
cmake --build "$build" -j"$(nproc)" --target vandrelle vandrelle-view vandrelle-dump vandrelle_demo
cd "$build/demo"
exec "$build/app/vandrelle"
