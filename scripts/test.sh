#!/usr/bin/env bash
# Builds if needed and runs every test through CTest; the GUI and host tests run
# under a virtual X server. Then the slower variants: the same suite again with
# AddressSanitizer + UndefinedBehaviorSanitizer (scripts/test-sanitizers.sh), the
# unit tests with ThreadSanitizer (scripts/test-tsan.sh) and every fuzz target for
# a short while (scripts/fuzz.sh --ci). BATTERIX_QUICK=1 skips the variants.
set -euo pipefail
cd "$(dirname "$0")/.."

timed() { local start=$SECONDS; "$@"; echo "== $1 took $((SECONDS - start)) s"; }

timed scripts/install-deps.sh
timed python3 scripts/check-layers.py
timed scripts/build.sh

# The standalone app driven by real pointer events, on an X server of its own.
timed scripts/editor-screenshots.sh

# -noreset: by default the X server resets whenever its last client leaves, and a test
# that connects in that moment dies of a broken pipe; with two tests at a time that happens.
timed xvfb-run -a -s "-screen 0 2600x1200x24 -noreset" ctest --test-dir build -j "$(nproc)" --output-on-failure "$@"

if [ "${BATTERIX_QUICK:-0}" != "1" ]; then
    timed scripts/test-sanitizers.sh "$@"
    timed scripts/test-tsan.sh
    timed scripts/fuzz.sh --ci
fi
echo "== all stages took $SECONDS s"
