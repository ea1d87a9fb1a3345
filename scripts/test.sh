#!/usr/bin/env bash
# Builds if needed and runs every test through CTest; the GUI and host tests run
# under a virtual X server. Then the same suite again in a sanitizer build
# (scripts/test-sanitizers.sh); BATTERIX_QUICK=1 skips that second run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

# The standalone app driven by real pointer events, on an X server of its own.
scripts/editor-screenshots.sh

xvfb-run -a -s "-screen 0 2600x1200x24" ctest --test-dir build -j "$(nproc)" --output-on-failure "$@"

if [ "${BATTERIX_QUICK:-0}" != "1" ]; then
    scripts/test-sanitizers.sh "$@"
fi
