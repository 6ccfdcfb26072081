/*
 * Records pictures, optional keys and optional sound into a new clip file, placing each by its
 * running time on the clip's frame grid. Collect pads call collected whenever data waits; the
 * first call creates the clip from the picture caps, and the first picture fixes frame 0. Each
 * loop turn then writes one frame: black where the pictures skip a frame, a blank key where no key
 * is stamped for it, and the frame's share of sound from the queue. A Recording lives from READY
 * to PAUSED until PAUSED to READY, and the end of the pictures finishes the file and posts EOS.
 */
#include "oxm_sink.h"

#include <cstdio>
#include <memory>
#include <string>

#include <OxmFile.h>
#include <gst/audio/audio.h>
#include <gst/base/gstcollectpads.h>

#include "clip_caps.h"
#include "clip_timing.h"
#include "sound_queue.h"

GST_DEBUG_CATEGORY_STATIC(oxm_sink_debug);
#define GST_CAT_DEFAULT oxm_sink_debug

namespace {

// The key value written for a frame that has no key picture.
constexpr uint8_t kKeyBlank = 0;

// State of one recording run, made fresh at READY to PAUSED and deleted at PAUSED to READY.
struct Recording {
    std::unique_ptr<OxmFile> clip;
    OxmClipFormat format{};
    bool started = false;       // the first picture fixed where frame 0 is
    GstClockTime origin = 0;    // the running time of frame 0
    // The frame number writeFrame writes next, and so the count of frames already written.
    uint64_t nextFrame = 0;
    // Set by the first gap warning so that later gaps pass without one.
    bool gapSaid = false;
    // Set by finish; later collected calls only answer EOS.
    bool finished = false;
    oxmgst::SoundQueue sound;
    // The sound pad's caps said S16LE, so buffers go through add16 rather than add.
    bool sound16 = false;
    // Sized by startClip to width x frameLines x 2 bytes; blankKey to width x frameLines.
    std::vector<uint8_t> black;      // one frame of black picture
    std::vector<uint8_t> blankKey;
};

struct GstOxmSink {
    GstElement element;
    // Owns the per-pad data; collected runs when it has data on the pads.
    GstCollectPads* collect;
    GstCollectData* video;
    GstCollectData* key;    // null unless requested
    GstCollectData* sound;  // null unless requested
    gchar* location;        // under the object lock
    // Null outside PAUSED and PLAYING.
    Recording* recording;
};
struct GstOxmSinkClass {
    GstElementClass parent_class;
};

enum { PROP_0, PROP_LOCATION };

GstStaticPadTemplate videoTemplate =
    GST_STATIC_PAD_TEMPLATE("video", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(OXM_VIDEO_TEMPLATE_CAPS));
GstStaticPadTemplate keyTemplate =
    GST_STATIC_PAD_TEMPLATE("key", GST_PAD_SINK, GST_PAD_REQUEST, GST_STATIC_CAPS(OXM_KEY_TEMPLATE_CAPS));
// Only 48 kHz stereo, as 32-bit or 16-bit interleaved samples.
GstStaticPadTemplate soundTemplate = GST_STATIC_PAD_TEMPLATE(
    "audio", GST_PAD_SINK, GST_PAD_REQUEST,
    GST_STATIC_CAPS("audio/x-raw, format=(string){ S32LE, S16LE }, layout=(string)interleaved, rate=(int)48000, "
                    "channels=(int)2"));

}  // namespace

#define GST_OXM_SINK(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), gst_oxm_sink_get_type(), GstOxmSink))

G_DEFINE_TYPE(GstOxmSink, gst_oxm_sink, GST_TYPE_ELEMENT)

namespace {

// A buffer without a valid PTS gives GST_CLOCK_TIME_NONE.
GstClockTime runningTime(GstCollectData* data, GstBuffer* buffer) {
    return gst_segment_to_running_time(&data->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
}

// Where a buffer's start lies on the clip's timeline, from frame 0.
int64_t sinceOrigin(const Recording& r, GstClockTime time) {
    // Signed, since a buffer may start before frame 0: origin 10 s and time 9 s give -1000000000
    // ns.
    return time >= r.origin ? static_cast<int64_t>(time - r.origin) : -static_cast<int64_t>(r.origin - time);
}

// The frame a picture stamped at `time` belongs to: the nearest start.
int64_t frameOf(const Recording& r, GstClockTime time) {
    // Adding half a frame before frameAt rounds to the nearest start. At 25/1 a frame is 40 ms,
    // half 20 ms: 59 ms after origin gives frameAt(79 ms) = 1, and 61 ms gives frameAt(81 ms) = 2.
    // Times before origin are mirrored and give negative frames.
    const int64_t t = sinceOrigin(r, time);
    const GstClockTime half = oxmgst::frameStart(r.format, 1) / 2;
    if (t < 0) return -static_cast<int64_t>(oxmgst::frameAt(r.format, static_cast<GstClockTime>(-t) + half));
    return static_cast<int64_t>(oxmgst::frameAt(r.format, static_cast<GstClockTime>(t) + half));
}

// One warning for the whole recording, whichever stream gaps first; nextFrame marks where.
void sayGapOnce(GstOxmSink* self, Recording& r, const char* what) {
    if (r.gapSaid) return;
    r.gapSaid = true;
    GST_ELEMENT_WARNING(self, STREAM, FAILED,
                        ("The recording has a gap in its %s near frame %" G_GUINT64_FORMAT
                         ": it is filled with black and silence. Further gaps are filled without notice.",
                         what, r.nextFrame),
                        (nullptr));
}

// Takes the frame lines from the picture caps, the sample width from the sound caps and the
// location, builds the clip with one stream flag per pad present, reopens it, reads back its
// format and checks the picture caps against it. Each failure posts an element error and returns
// false, so collected answers ERROR.
bool startClip(GstOxmSink* self, Recording& r) {
    GstCaps* caps = gst_pad_get_current_caps(self->video->pad);
    const uint32_t frameLines = oxmgst::frameLinesOf(caps);
    if (caps) gst_caps_unref(caps);
    if (frameLines == 0) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("The pictures are no clip standard's."), (nullptr));
        return false;
    }
    if (self->sound) {
        GstCaps* soundCaps = gst_pad_get_current_caps(self->sound->pad);
        GstAudioInfo info;
        const bool known = soundCaps && gst_audio_info_from_caps(&info, soundCaps);
        if (soundCaps) gst_caps_unref(soundCaps);
        if (!known) {
            GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("The sound came without its format."), (nullptr));
            return false;
        }
        r.sound16 = GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_S16LE;
    }
    GST_OBJECT_LOCK(self);
    const std::string location = self->location ? self->location : "";
    GST_OBJECT_UNLOCK(self);
    if (location.empty()) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("No clip to record into: the location is not set."), (nullptr));
        return false;
    }
    uint32_t streams = OXMLIB_STREAMS_VIDEO;
    if (self->key) streams |= OXMLIB_STREAMS_KEY;
    if (self->sound) streams |= OXMLIB_STREAMS_AUDIO;
    if (!BuildOxmClip(location.c_str(), static_cast<int32_t>(frameLines), streams)) {
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_WRITE, ("%s", OxmLib_LastError()), ("location %s", location.c_str()));
        return false;
    }
    try {
        // The library's constructor reports failure by throwing a C string.
        r.clip = std::make_unique<OxmFile>(location.c_str());
    } catch (const char* message) {
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_WRITE, ("%s", *OxmLib_LastError() ? OxmLib_LastError() : message),
                          ("location %s", location.c_str()));
        return false;
    }
    // The struct's size is set before the library fills it, as the reader does.
    r.format.size = sizeof(r.format);
    if (!OxmFile_GetFormat(*r.clip, &r.format)) {
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_WRITE, ("%s", OxmLib_LastError()), (nullptr));
        return false;
    }
    // The height chose the clip; its width and rate are what the library
    // made of it, and pictures of another rate would play at the wrong speed.
    caps = gst_pad_get_current_caps(self->video->pad);
    const bool fits = oxmgst::capsFitFormat(caps, r.format);
    if (caps) gst_caps_unref(caps);
    if (!fits) {
        r.clip.reset();
        std::remove(location.c_str());  // made just now, empty: nothing of the caller's is lost
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("The pictures are no clip standard's."), (nullptr));
        return false;
    }
    // Example: 720 x 576 gives 414720 pixels, so 829440 bytes of black picture and 414720 of blank
    // key.
    const size_t pixels = static_cast<size_t>(r.format.width) * r.format.frameLines;
    r.black.resize(pixels * 2);
    for (size_t i = 0; i < r.black.size(); i += 2) {
        r.black[i] = 0x80;  // chroma without colour
        r.black[i + 1] = 0x10;  // the luma of black
    }
    r.blankKey.assign(pixels, kKeyBlank);
    return true;
}

// A buffer mapped for reading while this lives.
struct ReadMap {
    // A null buffer leaves ok false, so a ReadMap of an absent key is harmless.
    explicit ReadMap(GstBuffer* b) : buffer(b) { ok = buffer && gst_buffer_map(buffer, &map, GST_MAP_READ); }
    ~ReadMap() {
        if (ok) gst_buffer_unmap(buffer, &map);
    }
    ReadMap(const ReadMap&) = delete;
    ReadMap& operator=(const ReadMap&) = delete;
    GstBuffer* buffer;
    GstMapInfo map{};
    bool ok = false;
};

// Takes sound buffers into the queue until it holds `needed` samples past
// frame 0, or none is waiting. False when the element must wait for more.
bool gatherSound(GstOxmSink* self, Recording& r, uint64_t needed) {
    // needed is an absolute sample number. A buffer's valid PTS places it at its running time
    // rounded to the nearest sample: 1 ms after origin plus half a sample (10416 ns) gives sample
    // 48. Times before origin round down in size instead. A buffer without PTS is appended at the
    // queue's end. An empty pad at EOS counts as enough, so frames still get written after the
    // sound ends.
    while (r.sound.end() < needed) {
        GstBuffer* buffer = gst_collect_pads_pop(self->collect, self->sound);
        if (!buffer) return GST_COLLECT_PADS_STATE_IS_SET(self->sound, GST_COLLECT_PADS_STATE_EOS);
        ReadMap in(buffer);
        if (in.ok) {
            // Bytes per sample across both channels: 2 x 2 for S16LE, 2 x 4 otherwise.
            const size_t width = r.sound16 ? 4 : 8;
            const int64_t t = sinceOrigin(r, runningTime(self->sound, buffer));
            const int64_t at = t >= 0 ? static_cast<int64_t>(oxmgst::sampleAt(static_cast<GstClockTime>(t) +
                                                                               oxmgst::sampleTime(1) / 2))
                                      : -static_cast<int64_t>(oxmgst::sampleAt(static_cast<GstClockTime>(-t)));
            const int64_t position = GST_BUFFER_PTS_IS_VALID(buffer) ? at : static_cast<int64_t>(r.sound.end());
            // A true answer from the queue marks a gap in the sound.
            const bool gap = r.sound16 ? r.sound.add16(position, in.map.data, in.map.size / width)
                                       : r.sound.add(position, in.map.data, in.map.size / width);
            if (gap) sayGapOnce(self, r, "sound");
        }
        gst_buffer_unref(buffer);
    }
    return true;
}

// A missing key is written as blankKey. The library says how many samples this frame holds, and
// that many are taken from the queue. nextFrame advances only on a successful write; a failure
// posts an element error.
GstFlowReturn writeFrame(GstOxmSink* self, Recording& r, const uint8_t* picture, const uint8_t* key) {
    const uint32_t frame = static_cast<uint32_t>(r.nextFrame);
    OxmFrameBuffers b{};
    b.size = sizeof(b);
    b.picture = const_cast<uint8_t*>(picture);
    b.pictureStride = static_cast<uint64_t>(r.format.width) * 2;
    if (self->key) {
        b.keyPicture = const_cast<uint8_t*>(key ? key : r.blankKey.data());
        b.keyPictureStride = r.format.width;
    }
    if (self->sound) {
        const uint32_t count = r.clip->GetNoSamples(frame);
        b.samples = const_cast<uint8_t*>(r.sound.take(count));
        b.samplesBytes = static_cast<uint64_t>(count) * oxmgst::kSampleBytes;
        b.sampleCount = count;
    }
    if (!OxmFile_WriteFrame(*r.clip, frame, &b)) {
        GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("%s", OxmLib_LastError()), (nullptr));
        return GST_FLOW_ERROR;
    }
    ++r.nextFrame;
    return GST_FLOW_OK;
}

// The library's file object is destroyed before EOS goes on the bus.
void finish(GstOxmSink* self, Recording& r) {
    r.finished = true;
    GST_INFO_OBJECT(self, "recorded %" G_GUINT64_FORMAT " frames", r.nextFrame);
    r.clip.reset();
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_eos(GST_OBJECT(self)));
}

// Takes the key picture for the next frame: one stamped for it, or none
// (a gap) when the next key is for a later frame. False: wait for more.
bool keyFor(GstOxmSink* self, Recording& r, GstBuffer** key) {
    *key = nullptr;
    // Each peek returns a reference that is dropped here. Keys for frames already written are
    // popped and discarded; a key for a later frame stays queued for that frame. An empty pad at
    // EOS gives no key; an empty pad otherwise means wait.
    for (;;) {
        GstBuffer* buffer = gst_collect_pads_peek(self->collect, self->key);
        if (!buffer) return GST_COLLECT_PADS_STATE_IS_SET(self->key, GST_COLLECT_PADS_STATE_EOS);
        const int64_t frame = frameOf(r, runningTime(self->key, buffer));
        if (frame < static_cast<int64_t>(r.nextFrame)) {
            gst_buffer_unref(buffer);
            gst_buffer_unref(gst_collect_pads_pop(self->collect, self->key));
            continue;
        }
        if (frame > static_cast<int64_t>(r.nextFrame)) {
            gst_buffer_unref(buffer);
            sayGapOnce(self, r, "keys");
            return true;
        }
        gst_buffer_unref(buffer);
        *key = gst_collect_pads_pop(self->collect, self->key);
        return true;
    }
}

// Returns OK to wait for more data, EOS once finished, and ERROR when the clip cannot be made or
// written.
GstFlowReturn collected(GstCollectPads* pads, gpointer data) {
    GstOxmSink* self = GST_OXM_SINK(data);
    Recording& r = *self->recording;
    if (r.finished) return GST_FLOW_EOS;
    // The clip is made on the first call, when the pads' caps are known.
    if (!r.clip && !startClip(self, r)) return GST_FLOW_ERROR;
    for (;;) {
        GstBuffer* picture = gst_collect_pads_peek(pads, self->video);
        if (!picture) {
            if (!GST_COLLECT_PADS_STATE_IS_SET(self->video, GST_COLLECT_PADS_STATE_EOS)) return GST_FLOW_OK;
            // The pictures have ended: so has the clip. Every frame written
            // took its full sound, silence where the sound ended first.
            finish(self, r);
            return GST_FLOW_EOS;
        }
        const GstClockTime time = runningTime(self->video, picture);
        // Frame 0 is the first picture's running time, or 0 if it has none.
        if (!r.started) {
            r.started = true;
            r.origin = GST_CLOCK_TIME_IS_VALID(time) ? time : 0;
        }
        // A picture without a valid time takes the next frame.
        const int64_t frame = GST_CLOCK_TIME_IS_VALID(time) ? frameOf(r, time) : static_cast<int64_t>(r.nextFrame);
        // A second picture for a frame already written is dropped.
        if (frame < static_cast<int64_t>(r.nextFrame)) {
            GST_DEBUG_OBJECT(self, "dropping a picture for frame %" G_GINT64_FORMAT ", already written", frame);
            gst_buffer_unref(picture);
            gst_buffer_unref(gst_collect_pads_pop(pads, self->video));
            continue;
        }
        // On a gap the picture stays queued and a black frame is written for nextFrame; the loop
        // then peeks it again. Example: nextFrame 5 and a picture for frame 7 write black 5, black
        // 6, then the picture as 7.
        const bool gap = frame > static_cast<int64_t>(r.nextFrame);
        // The queue must reach from its front to the end of this frame's samples before any frame,
        // gap frames included.
        if (self->sound &&
            !gatherSound(self, r, r.sound.front() + r.clip->GetNoSamples(static_cast<uint32_t>(r.nextFrame)))) {
            gst_buffer_unref(picture);
            return GST_FLOW_OK;
        }
        GstBuffer* key = nullptr;
        // Keys are not looked at for a gap frame, so a queued key waits for its own frame.
        if (self->key && !gap && !keyFor(self, r, &key)) {
            gst_buffer_unref(picture);
            return GST_FLOW_OK;
        }
        GstFlowReturn flow;
        if (gap) {
            sayGapOnce(self, r, "pictures");
            flow = writeFrame(self, r, r.black.data(), nullptr);
            gst_buffer_unref(picture);
        } else {
            // The peeked reference is dropped and the same buffer popped to own it.
            gst_buffer_unref(picture);
            picture = gst_collect_pads_pop(pads, self->video);
            ReadMap in(picture);
            ReadMap keyIn(key);
            const size_t need = r.black.size();
            // Both buffers must hold at least the clip's frame, as computed in startClip.
            if (!in.ok || in.map.size < need || (key && (!keyIn.ok || keyIn.map.size < r.blankKey.size()))) {
                GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("A picture is smaller than its frame."), (nullptr));
                flow = GST_FLOW_ERROR;
            } else {
                flow = writeFrame(self, r, in.map.data, key ? keyIn.map.data : nullptr);
            }
        }
        if (key) gst_buffer_unref(key);
        // A gap's picture was already released and stays queued.
        if (picture && !gap) gst_buffer_unref(picture);
        if (flow != GST_FLOW_OK) return flow;
    }
}

// Caps events are swallowed and accepted; everything else gets collect pads' default handling.
gboolean sinkEvent(GstCollectPads* pads, GstCollectData* data, GstEvent* event, gpointer) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        // Every caps the templates allow are taken; the clip is sized from
        // the pictures' caps when the first frame is written.
        gst_event_unref(event);
        return TRUE;
    }
    return gst_collect_pads_event_default(pads, data, event, TRUE);
}

}  // namespace

// Only one key pad and one audio pad, and only up to READY, because startClip sets the clip's
// streams from the pads present at the first frame.
static GstPad* gst_oxm_sink_request_new_pad(GstElement* element, GstPadTemplate* templ, const gchar*, const GstCaps*) {
    GstOxmSink* self = GST_OXM_SINK(element);
    const gchar* name = GST_PAD_TEMPLATE_NAME_TEMPLATE(templ);
    GstCollectData** slot = g_str_equal(name, "key") ? &self->key : g_str_equal(name, "audio") ? &self->sound : nullptr;
    if (!slot || *slot) return nullptr;
    if (GST_STATE(element) > GST_STATE_READY) {
        GST_WARNING_OBJECT(self, "the %s pad must be asked for before the recording starts", name);
        return nullptr;
    }
    GstPad* pad = gst_pad_new_from_template(templ, name);
    *slot = gst_collect_pads_add_pad(self->collect, pad, sizeof(GstCollectData), nullptr, TRUE);
    gst_element_add_pad(element, pad);
    return pad;
}

// Clearing the slot makes later frames written without that stream's data.
static void gst_oxm_sink_release_pad(GstElement* element, GstPad* pad) {
    GstOxmSink* self = GST_OXM_SINK(element);
    if (self->key && self->key->pad == pad) self->key = nullptr;
    if (self->sound && self->sound->pad == pad) self->sound = nullptr;
    gst_collect_pads_remove_pad(self->collect, pad);
    gst_element_remove_pad(element, pad);
}

static GstStateChangeReturn gst_oxm_sink_change_state(GstElement* element, GstStateChange transition) {
    GstOxmSink* self = GST_OXM_SINK(element);
    // The Recording is made before the collect pads start, so collected never sees it null.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        delete self->recording;
        self->recording = new Recording;
        gst_collect_pads_start(self->collect);
    } else if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        // The collect pads stop before the parent's transition, and the Recording is deleted only
        // after it, so no collected call uses a deleted Recording.
        gst_collect_pads_stop(self->collect);
    }
    const GstStateChangeReturn result = GST_ELEMENT_CLASS(gst_oxm_sink_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        delete self->recording;
        self->recording = nullptr;
    }
    return result;
}

static void gst_oxm_sink_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstOxmSink* self = GST_OXM_SINK(object);
    if (id != PROP_LOCATION) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    // Under the object lock because startClip reads it on the streaming thread.
    GST_OBJECT_LOCK(self);
    g_free(self->location);
    self->location = g_value_dup_string(value);
    GST_OBJECT_UNLOCK(self);
}

static void gst_oxm_sink_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstOxmSink* self = GST_OXM_SINK(object);
    if (id != PROP_LOCATION) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    GST_OBJECT_LOCK(self);
    g_value_set_string(value, self->location);
    GST_OBJECT_UNLOCK(self);
}

// Deletes any Recording still held, together with its library file.
static void gst_oxm_sink_finalize(GObject* object) {
    GstOxmSink* self = GST_OXM_SINK(object);
    gst_object_unref(self->collect);
    g_free(self->location);
    delete self->recording;
    G_OBJECT_CLASS(gst_oxm_sink_parent_class)->finalize(object);
}

static void gst_oxm_sink_class_init(GstOxmSinkClass* klass) {
    GST_DEBUG_CATEGORY_INIT(oxm_sink_debug, "oxmsink", 0, "Clip recording");
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    object->set_property = gst_oxm_sink_set_property;
    object->get_property = gst_oxm_sink_get_property;
    object->finalize = gst_oxm_sink_finalize;
    g_object_class_install_property(
        object, PROP_LOCATION,
        g_param_spec_string("location", "Location", "The new clip file to record (an existing file is refused)",
                            nullptr,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                     GST_PARAM_MUTABLE_READY)));
    gst_element_class_add_static_pad_template(element, &videoTemplate);
    gst_element_class_add_static_pad_template(element, &keyTemplate);
    gst_element_class_add_static_pad_template(element, &soundTemplate);
    gst_element_class_set_static_metadata(
        element, "Clip file sink", "Sink/File",
        "Records woven UYVY pictures, GRAY8 keys and 48 kHz sound into a new clip file by their timestamps",
        "OxmLib2");
    element->request_new_pad = gst_oxm_sink_request_new_pad;
    element->release_pad = gst_oxm_sink_release_pad;
    element->change_state = gst_oxm_sink_change_state;
}

// The video pad is always there; key and audio stay null until requested. The sink flag marks the
// element as a sink.
static void gst_oxm_sink_init(GstOxmSink* self) {
    self->collect = gst_collect_pads_new();
    gst_collect_pads_set_function(self->collect, collected, self);
    gst_collect_pads_set_event_function(self->collect, sinkEvent, self);
    GstPad* pad = gst_pad_new_from_static_template(&videoTemplate, "video");
    self->video = gst_collect_pads_add_pad(self->collect, pad, sizeof(GstCollectData), nullptr, TRUE);
    gst_element_add_pad(GST_ELEMENT(self), pad);
    self->key = nullptr;
    self->sound = nullptr;
    self->location = nullptr;
    self->recording = nullptr;
    GST_OBJECT_FLAG_SET(self, GST_ELEMENT_FLAG_SINK);
}
