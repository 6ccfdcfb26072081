#!/usr/bin/env bash
# Installs the build into a scratch prefix and asks GStreamer, pointed at the
# prefix's plugin folder alone, for the plugin: it must load from there
# without LD_LIBRARY_PATH (it finds the library beside it) and offer every
# element and the type finder.
#   installed_plugin_check.sh BUILD_DIR
set -euo pipefail
build="$1"
scratch=$(mktemp -d "$build/gst-install-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
plugin="$scratch/prefix/lib/gstreamer-1.0/libgstoxm.so"
[ -e "$plugin" ] || { echo "missing from the install: lib/gstreamer-1.0/libgstoxm.so"; exit 1; }
unset LD_LIBRARY_PATH LD_PRELOAD
export GST_PLUGIN_PATH="$scratch/prefix/lib/gstreamer-1.0" GST_REGISTRY="$scratch/registry.bin"
inspected=$(gst-inspect-1.0 oxm 2>&1) || { echo "$inspected"; exit 1; }
for feature in oxmsrc oxmdemux oxmsink application/x-oxm; do
  grep -q "$feature" <<<"$inspected" || { echo "the installed plugin lacks $feature"; echo "$inspected"; exit 1; }
done
grep -q "Filename *$plugin" <<<"$inspected" || { echo "loaded from elsewhere"; echo "$inspected"; exit 1; }
echo "the installed plugin loads and offers oxmsrc, oxmdemux, oxmsink and application/x-oxm"
