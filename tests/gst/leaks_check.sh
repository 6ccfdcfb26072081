#!/usr/bin/env bash
# Records a short clip with oxmsink, plays it with oxmsrc, oxmdemux and
# uridecodebin, each under GStreamer's leaks tracer: any object
# or buffer still alive at exit fails the check. Each pipeline runs in
# pipeline_run.cpp's program, which reads the bus until the end.
#   leaks_check.sh PLUGIN_DIR REGISTRY_FILE PIPELINE_RUN
set -euo pipefail
export GST_PLUGIN_PATH="$1" GST_REGISTRY="$2"
pipeline_run="$3"
scratch=$(mktemp -d "${OXM_TEST_DIR:-${TMPDIR:-/tmp}}/oxm-gst-leaks.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
clip="$scratch/take.oxm"
caps="video/x-raw,format=UYVY,width=720,height=576,framerate=25/1,interlace-mode=interleaved,field-order=top-field-first,pixel-aspect-ratio=12/11,colorimetry=bt601"
q="queue max-size-buffers=0 max-size-bytes=0 max-size-time=0"
# run NAME EXPECTED-STATUS pipeline description...
run() {
  local name=$1 expected=$2; shift 2
  local log="$scratch/$name.log" status=0
  GST_TRACERS=leaks GST_DEBUG="GST_TRACER:7" "$pipeline_run" "$@" >"$log" 2>&1 || status=$?
  if [ "$expected" = ok ] && [ "$status" -ne 0 ]; then echo "$name: the pipeline failed"; cat "$log"; exit 1; fi
  if [ "$expected" = fails ] && [ "$status" -ne 1 ]; then echo "$name: the pipeline should have failed with an error (status $status)"; cat "$log"; exit 1; fi
  # The tracer must have run: it registers its records at start.
  grep -q "format string: object-alive" "$log" || { echo "$name: the leaks tracer did not run"; cat "$log"; exit 1; }
  if grep -vE "format string|object-alive.class" "$log" | grep -E "object-alive|Leaks detected"; then
    echo "$name: leaks reported"; exit 1
  fi
  echo "$name: no leaks"
}
run record ok videotestsrc num-buffers=5 ! "$caps" ! k.video \
  audiotestsrc num-buffers=10 samplesperbuffer=960 ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! k.audio \
  oxmsink name=k location="$clip"
run src ok oxmsrc location="$clip" name=s s.video ! $q ! fakesink s.audio ! $q ! fakesink
run demux ok filesrc location="$clip" ! oxmdemux name=d d.video ! $q ! fakesink d.audio ! $q ! fakesink
# uridecodebin rather than playbin: playbin's own volume element outlives
# it in this GStreamer (1.22) whatever it plays, a WAV file too.
run decodebin ok uridecodebin uri="file://$clip" name=u u. ! $q ! fakesink u. ! $q ! fakesink
run missing fails oxmsrc location="$scratch/missing.oxm" ! fakesink
