#!/usr/bin/env bash
# Installs what the build needs, builds the instrument and installs the plug-ins
# for the current user.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

artefacts="build/BatterixLite_artefacts/Release"
mkdir -p ~/.vst3 ~/.vst ~/.lv2
rm -rf ~/.vst3/"Batterix lite.vst3" ~/.lv2/"Batterix lite.lv2"
cp -r "$artefacts/VST3/Batterix lite.vst3" ~/.vst3/
cp "$artefacts/VST/Batterix lite.so" ~/.vst/
cp -r "$artefacts/LV2/Batterix lite.lv2" ~/.lv2/

echo
echo "Installed:"
echo "  VST3:       ~/.vst3/Batterix lite.vst3"
echo "  VST2:       ~/.vst/Batterix lite.so"
echo "  LV2:        ~/.lv2/Batterix lite.lv2"
echo "  Standalone: $PWD/$artefacts/Standalone/Batterix lite"
echo "Settings file (written when an instance closes): ~/Morvane Labs/Batterix lite.ini"
echo
echo "What a host sees of the VST3:"
build/bin/batterix-testhost describe ~/.vst3/"Batterix lite.vst3" | head -12
