#!/usr/bin/env bash
# Installs what the build needs, builds the instrument, installs the plug-ins, the
# standalone application and the renderer for the current user, then makes the
# demo kit and renders the demo groove, so there is something to hear at once.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

artefacts="build/BatterixLite_artefacts/Release"
bin_dir="${XDG_BIN_HOME:-$HOME/.local/bin}"
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
demo_dir="$data_dir/batterix-lite/demo"
demo_wav="$demo_dir/demo-groove.wav"

# Plug-ins, in the folders hosts search.
mkdir -p ~/.vst3 ~/.vst ~/.lv2
rm -rf ~/.vst3/"Batterix lite.vst3" ~/.lv2/"Batterix lite.lv2"
cp -r "$artefacts/VST3/Batterix lite.vst3" ~/.vst3/
cp "$artefacts/VST/Batterix lite.so" ~/.vst/
cp -r "$artefacts/LV2/Batterix lite.lv2" ~/.lv2/

# The standalone application, the renderer and the kit tool, with a menu entry for the application.
mkdir -p "$bin_dir" "$data_dir/applications"
install -m 755 "$artefacts/Standalone/Batterix lite" "$bin_dir/batterix-lite"
install -m 755 build/bin/batterix-render "$bin_dir/batterix-render"
install -m 755 build/bin/batterix-kit "$bin_dir/batterix-kit"
cat > "$data_dir/applications/batterix-lite.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Batterix lite
Comment=16-pad drum sampler
Exec="$bin_dir/batterix-lite"
Categories=AudioVideo;Audio;Music;
Terminal=false
DESKTOP

# The demo kit (synthesised drums, written by our own code) and its groove, rendered.
"$bin_dir/batterix-render" --make-demo "$demo_dir" --quiet
"$bin_dir/batterix-render" "$demo_dir/demo-kit.bxkt" "$demo_dir/demo-groove.mid" -o "$demo_wav" --quiet

echo
echo "Installed:"
echo "  VST3:        ~/.vst3/Batterix lite.vst3"
echo "  VST2:        ~/.vst/Batterix lite.so"
echo "  LV2:         ~/.lv2/Batterix lite.lv2"
echo "  Standalone:  $bin_dir/batterix-lite (menu entry: $data_dir/applications/batterix-lite.desktop)"
echo "  Renderer:    $bin_dir/batterix-render (see batterix-render --help)"
echo "  Kit tool:    $bin_dir/batterix-kit (check, import, collect kits; see batterix-kit --help)"
echo "Demo:"
echo "  Kit:         $demo_dir/demo-kit.bxkt (load it in the plug-in's menu: Load DrumKit)"
echo "  Samples:     $demo_dir/samples/"
echo "  Groove:      $demo_dir/demo-groove.mid"
echo "  Rendered:    $demo_wav  <- listen to this"
echo "Settings file (written when an instance closes): ~/Morvane Labs/Batterix lite.ini"
case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) echo "Note: $bin_dir is not on your PATH; add it to run batterix-lite, batterix-render and batterix-kit by name." ;;
esac
echo
echo "What a host sees of the VST3:"
build/bin/batterix-testhost describe ~/.vst3/"Batterix lite.vst3" | sed -n "1,12p"
