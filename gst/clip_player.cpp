/*
 * Plays a clip through a FrameReader on a streaming task, as an abstract element that subclasses
 * give a reader through open_reader. gst_oxm_player_start resets the segment and starts the task;
 * the task's first run opens the reader and adds a pad for each stream the clip has, and each
 * later run pushes one frame's picture, key and sound, with a flow combiner merging the pads'
 * results. A seek arrives as a pad event, pauses the task, takes taskLock to rewrite the segment
 * and the next frame, then restarts it. The object lock guards what queries read from other
 * threads and the stopping flag, which keeps a self-pausing task from reviving a stop; stopping
 * joins the task, removes the pads and drops the reader.
 */
#include "clip_player.h"

#include <memory>
#include <string>

#include <OxmFile.h>
#include <gst/audio/audio.h>
#include <gst/base/gstflowcombiner.h>

#include "clip_caps.h"
#include "clip_timing.h"
#include "frame_reader.h"

GST_DEBUG_CATEGORY_STATIC(oxm_player_debug);
#define GST_CAT_DEFAULT oxm_player_debug

namespace oxmgst {

// Indexes pads and kPadNames, so the order here fixes which slot holds which stream.
enum PadKind { kVideoPad, kKeyPad, kSoundPad, kPadKinds };
// Also the names of the pad templates registered below, which exposePads looks up by these names.
constexpr const char* kPadNames[kPadKinds] = {"video", "key", "audio"};

struct PlayerState {
    // The streaming task runs under taskLock; a seek takes it to change
    // where the task goes next.
    GRecMutex taskLock;
    // Created in init with taskLock as its lock, and released in finalize.
    GstTask* task = nullptr;
    GstFlowCombiner* combiner = nullptr;
    // Null until the task's first run opens it and again after stop; playerLoop opens a clip
    // whenever it is null.
    std::unique_ptr<FrameReader> reader;
    // Null for each stream the clip lacks, so pushes and queries can test a slot without knowing
    // the clip.
    GstPad* pads[kPadKinds] = {};

    // Under the object lock: what queries and seeks read from other threads.
    bool known = false;
    bool stopping = false;  // set while stopping: the task must not pause itself back to life
    // A copy of the reader's format, so other threads never touch the reader.
    OxmClipFormat format{};
    // The first sample of the frame past the last, which is the sound's sample count; 0 without
    // sound.
    uint64_t totalSamples = 0;
    // Start time of the last frame pushed; none before the first push and after stop.
    GstClockTime position = GST_CLOCK_TIME_NONE;

    // The task's, or a seek's while it holds taskLock.
    GstSegment segment;
    // The frame the next run reads; a seek may set it to the frame count, which ends the segment
    // at once.
    uint64_t nextFrame = 0;
    // Set by start and by each seek so the next run sends one segment event before any buffer.
    bool needSegment = true;
    // Stays true through a whole run, so the first buffer on each pad after a start or seek is
    // marked.
    bool discont = true;
    // Given to segment, EOS and segment-done events and messages so they match the seek or start
    // that led to them.
    guint32 seqnum = 0;
};

namespace {

// GstAllocationParams.align is a mask, so 4095 asks for buffers starting on a multiple of 4096
// bytes.
GstAllocationParams alignedToPages() {
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    // Whole pages let the library read straight into the buffer.
    params.align = 4095;
    return params;
}

// A buffer mapped for writing while this lives; it then hands it on.
class WritableBuffer {
public:
    // On a failed allocation or map the object holds nothing and ok() is false; data() is read
    // only after ok().
    explicit WritableBuffer(size_t size) {
        GstAllocationParams params = alignedToPages();
        buffer_ = gst_buffer_new_allocate(nullptr, size, &params);
        if (buffer_ && !gst_buffer_map(buffer_, &map_, GST_MAP_WRITE)) {
            gst_buffer_unref(buffer_);
            buffer_ = nullptr;
        }
    }
    WritableBuffer(const WritableBuffer&) = delete;
    WritableBuffer& operator=(const WritableBuffer&) = delete;
    // A buffer never released is unmapped and freed here, so each early return in playerLoop drops
    // its buffers.
    ~WritableBuffer() {
        if (buffer_) {
            gst_buffer_unmap(buffer_, &map_);
            gst_buffer_unref(buffer_);
        }
    }
    bool ok() const { return buffer_ != nullptr; }
    uint8_t* data() { return map_.data; }
    // Called only after ok() and once: the caller gets the reference and the destructor then has
    // nothing to free.
    GstBuffer* release() {
        gst_buffer_unmap(buffer_, &map_);
        GstBuffer* buffer = buffer_;
        buffer_ = nullptr;
        return buffer;
    }

private:
    GstBuffer* buffer_ = nullptr;
    GstMapInfo map_{};
};

// Converts only between TIME and DEFAULT, where DEFAULT counts samples on the sound pad and frames
// on the others. Equal formats and -1 pass through unchanged; any other pair fails.
bool convertValue(const OxmClipFormat& format, bool sound, GstFormat from, gint64 value, GstFormat to,
                  gint64* result) {
    if (from == to || value == -1) {
        *result = value;
        return true;
    }
    const uint64_t v = static_cast<uint64_t>(value);
    if (from == GST_FORMAT_TIME && to == GST_FORMAT_DEFAULT) {
        *result = static_cast<gint64>(sound ? sampleAt(v) : frameAt(format, v));
        return true;
    }
    if (from == GST_FORMAT_DEFAULT && to == GST_FORMAT_TIME) {
        *result = static_cast<gint64>(sound ? sampleTime(v) : frameStart(format, v));
        return true;
    }
    return false;
}

// Each present pad gets its own reference, and the caller's reference is dropped at the end, so
// the caller hands the event over.
void pushToAll(PlayerState& s, GstEvent* event) {
    for (GstPad* pad : s.pads)
        if (pad) gst_pad_push_event(pad, gst_event_ref(event));
    gst_event_unref(event);
}

// A seqnum of 0 leaves the event the one it was made with.
GstEvent* withSeqnum(GstEvent* event, guint32 seqnum) {
    if (seqnum) gst_event_set_seqnum(event, seqnum);
    return event;
}

// Pausing and starting the task go through the object lock, so that a task
// that pauses itself at the end of a segment cannot turn a stop into a pause.
void pauseTask(GstOxmPlayer* self) {
    GST_OBJECT_LOCK(self);
    if (!self->state->stopping) gst_task_pause(self->state->task);
    GST_OBJECT_UNLOCK(self);
}

// A seek that lands while stopping thus cannot start the task again.
void startTask(GstOxmPlayer* self) {
    GST_OBJECT_LOCK(self);
    if (!self->state->stopping) gst_task_start(self->state->task);
    GST_OBJECT_UNLOCK(self);
}

gboolean srcEvent(GstPad* pad, GstObject* parent, GstEvent* event);
gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query);

// For each stream the reader has, makes a pad from the template of the same name, activates it and
// pushes stream-start and caps before adding it to the element. Activation comes first, as an
// inactive pad refuses events; the sticky events then stay on the pad for whatever links to it on
// pad-added. no-more-pads follows once all are added.
void exposePads(GstOxmPlayer* self) {
    PlayerState& s = *self->state;
    const FrameReader& reader = *s.reader;
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(self);
    const bool present[kPadKinds] = {reader.hasVideo(), reader.hasKey(), reader.hasSound()};
    // One group id for all the streams marks them as belonging together.
    const guint group = gst_util_group_id_next();
    for (int k = 0; k < kPadKinds; ++k) {
        if (!present[k]) continue;
        GstPad* pad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, kPadNames[k]), kPadNames[k]);
        gst_pad_set_event_function(pad, srcEvent);
        gst_pad_set_query_function(pad, srcQuery);
        gst_pad_use_fixed_caps(pad);
        gst_pad_set_active(pad, TRUE);
        gchar* id = gst_pad_create_stream_id(pad, GST_ELEMENT(self), kPadNames[k]);
        GstEvent* start = gst_event_new_stream_start(id);
        g_free(id);
        gst_event_set_group_id(start, group);
        gst_pad_push_event(pad, start);
        GstCaps* caps = k == kVideoPad ? videoCaps(reader.format())
                        : k == kKeyPad ? keyCaps(reader.format())
                                       : soundCaps();
        gst_pad_push_event(pad, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        s.pads[k] = pad;
        gst_flow_combiner_add_pad(s.combiner, pad);
        gst_element_add_pad(GST_ELEMENT(self), pad);
    }
    gst_element_no_more_pads(GST_ELEMENT(self));
}

// Pointers are cleared so the next exposePads starts from none and queries no longer see a sound
// pad.
void removePads(GstOxmPlayer* self) {
    PlayerState& s = *self->state;
    for (GstPad*& pad : s.pads) {
        if (!pad) continue;
        gst_flow_combiner_remove_pad(s.combiner, pad);
        gst_pad_set_active(pad, FALSE);
        gst_element_remove_pad(GST_ELEMENT(self), pad);
        pad = nullptr;
    }
}

// The end of the segment: EOS, or for a segment seek the message and event
// that let the application seek on without a flush.
void finishSegment(GstOxmPlayer* self) {
    PlayerState& s = *self->state;
    // Pausing first keeps the task from running again past the end; a later seek restarts it.
    pauseTask(self);
    if (s.segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
        // With an open stop, the end given is the start time of the frame after the last, the
        // clip's duration.
        const GstClockTime stop = GST_CLOCK_TIME_IS_VALID(s.segment.stop)
                                      ? s.segment.stop
                                      : frameStart(s.reader->format(), s.reader->format().frames);
        GstMessage* message = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, stop);
        gst_message_set_seqnum(message, s.seqnum);
        gst_element_post_message(GST_ELEMENT(self), message);
        pushToAll(s, withSeqnum(gst_event_new_segment_done(GST_FORMAT_TIME, stop), s.seqnum));
    } else {
        pushToAll(s, withSeqnum(gst_event_new_eos(), s.seqnum));
    }
}

// FLUSHING means a seek or stop is under way, so nothing is sent. NOT_LINKED and errors below EOS
// post a flow error; every other flow, EOS included, ends with EOS on every pad.
void pauseOnFlow(GstOxmPlayer* self, GstFlowReturn flow) {
    PlayerState& s = *self->state;
    GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(flow));
    pauseTask(self);
    if (flow == GST_FLOW_FLUSHING) return;
    if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) GST_ELEMENT_FLOW_ERROR(self, flow);
    pushToAll(s, withSeqnum(gst_event_new_eos(), s.seqnum));
}

// A null reader with OK or FLUSHING pauses quietly; any other flow posts an error. On success the
// format is published under the object lock before the pads exist, so a query sent on pad-added
// finds the clip known.
bool openFrames(GstOxmPlayer* self) {
    PlayerState& s = *self->state;
    GstFlowReturn flow = GST_FLOW_OK;
    FrameReader* reader = GST_OXM_PLAYER_GET_CLASS(self)->open_reader(self, &flow);
    if (!reader) {
        pauseTask(self);
        if (flow != GST_FLOW_OK && flow != GST_FLOW_FLUSHING) GST_ELEMENT_FLOW_ERROR(self, flow);
        return false;
    }
    s.reader.reset(reader);
    // The first sample of frame `frames`, one past the last, is the number of samples the clip
    // holds.
    const uint64_t total = reader->hasSound() ? reader->firstSample(reader->format().frames) : 0;
    GST_OBJECT_LOCK(self);
    s.format = reader->format();
    s.totalSamples = total;
    s.known = true;
    GST_OBJECT_UNLOCK(self);
    exposePads(self);
    // A partial last frame record is warned about and the clip still plays up to its last whole
    // frame.
    if (reader->trailingBytes() != 0)
        GST_ELEMENT_WARNING(self, STREAM, DEMUX,
                            ("The clip is cut short: it ends %" G_GUINT64_FORMAT " bytes into frame record %" G_GUINT64_FORMAT
                             ", so it plays to its last whole frame.",
                             reader->trailingBytes(), reader->format().frames),
                            (nullptr));
    return true;
}

// The combiner turns each pad's result into one for the element: NOT_LINKED on one pad does not
// stop play while another pad is linked.
GstFlowReturn pushBuffer(PlayerState& s, PadKind kind, GstBuffer* buffer) {
    if (s.discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    const GstFlowReturn flow = gst_pad_push(s.pads[kind], buffer);
    return gst_flow_combiner_update_pad_flow(s.combiner, s.pads[kind], flow);
}

// One frame per call: segment event if due, end check, buffers, read, push, bookkeeping.
void playerLoop(gpointer data) {
    GstOxmPlayer* self = GST_OXM_PLAYER(data);
    PlayerState& s = *self->state;
    // Runs on the first pass after each start, since stop drops the reader.
    if (!s.reader && !openFrames(self)) return;
    if (s.needSegment) {
        pushToAll(s, withSeqnum(gst_event_new_segment(&s.segment), s.seqnum));
        s.needSegment = false;
    }
    const OxmClipFormat& f = s.reader->format();
    const uint64_t frame = s.nextFrame;
    const GstClockTime start = frameStart(f, frame);
    // The stop is compared with the frame's start, so a frame starting before the stop is pushed
    // whole.
    if (frame >= f.frames || (GST_CLOCK_TIME_IS_VALID(s.segment.stop) && start >= s.segment.stop)) {
        finishSegment(self);
        return;
    }
    const GstClockTime end = frameStart(f, frame + 1);
    const uint64_t firstSample = s.reader->hasSound() ? s.reader->firstSample(frame) : 0;
    const uint64_t nextSample = s.reader->hasSound() ? s.reader->firstSample(frame + 1) : 0;
    // Sample counts can differ from frame to frame; zero without sound, and then no sound buffer
    // is made.
    const uint32_t samples = nextSample > firstSample ? static_cast<uint32_t>(nextSample - firstSample) : 0;

    FrameTargets targets;
    std::unique_ptr<WritableBuffer> picture, key, sound;
    if (s.reader->hasVideo()) {
        // UYVY takes two bytes a pixel: 720 pixels make 1440-byte rows, 1440 × 576 = 829440 bytes
        // for a 576-line frame. GRAY8 keys take one byte a pixel.
        targets.pictureStride = static_cast<size_t>(f.width) * 2;
        picture = std::make_unique<WritableBuffer>(targets.pictureStride * f.frameLines);
        targets.picture = picture->ok() ? picture->data() : nullptr;
    }
    if (s.reader->hasKey()) {
        targets.keyStride = f.width;
        key = std::make_unique<WritableBuffer>(targets.keyStride * f.frameLines);
        targets.key = key->ok() ? key->data() : nullptr;
    }
    if (samples != 0) {
        sound = std::make_unique<WritableBuffer>(static_cast<size_t>(samples) * kSampleBytes);
        targets.samples = sound->ok() ? sound->data() : nullptr;
        targets.sampleCount = samples;
    }
    // Any failed buffer ends play with an error before the reader is asked to fill anything.
    if ((picture && !picture->ok()) || (key && !key->ok()) || (sound && !sound->ok())) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Out of memory for frame %" G_GUINT64_FORMAT, frame), (nullptr));
        pauseOnFlow(self, GST_FLOW_ERROR);
        return;
    }
    std::string why;
    if (!s.reader->read(static_cast<uint32_t>(frame), targets, &why)) {
        // FLUSHING from upstream means the read was cut off by a flush, so the task pauses without
        // an error.
        const GstFlowReturn upstream = s.reader->upstreamFlow();
        if (upstream == GST_FLOW_FLUSHING) {
            pauseTask(self);
            return;
        }
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("%s", why.c_str()), (nullptr));
        pauseOnFlow(self, GST_FLOW_ERROR);
        return;
    }

    GstFlowReturn flow = GST_FLOW_OK;
    // Picture and key buffers share the frame's times and use frame numbers as offsets; sound uses
    // sample numbers.
    auto stamp = [&](GstBuffer* buffer) {
        GST_BUFFER_PTS(buffer) = start;
        GST_BUFFER_DURATION(buffer) = end - start;
        GST_BUFFER_OFFSET(buffer) = frame;
        GST_BUFFER_OFFSET_END(buffer) = frame + 1;
        return buffer;
    };
    if (picture) flow = pushBuffer(s, kVideoPad, stamp(picture->release()));
    // Each later stream is pushed only while the flow is still OK, so after a failure the rest of
    // this frame is dropped.
    if (key && flow == GST_FLOW_OK) flow = pushBuffer(s, kKeyPad, stamp(key->release()));
    if (sound && flow == GST_FLOW_OK) {
        GstBuffer* buffer = sound->release();
        GST_BUFFER_PTS(buffer) = sampleTime(firstSample);
        GST_BUFFER_DURATION(buffer) = sampleTime(nextSample) - sampleTime(firstSample);
        GST_BUFFER_OFFSET(buffer) = firstSample;
        GST_BUFFER_OFFSET_END(buffer) = nextSample;
        // An accurate seek starts the sound at its sample, not its frame's.
        buffer = gst_audio_buffer_clip(buffer, &s.segment, kSoundRate, kSampleBytes);
        // A null result means the sound lies wholly outside the segment; nothing is pushed and the
        // flow is left as it was.
        if (buffer) flow = pushBuffer(s, kSoundPad, buffer);
    }
    // The frame counts as done even when a push failed, so a restart without a seek goes on to the
    // next frame.
    s.discont = false;
    s.nextFrame = frame + 1;
    s.segment.position = start;
    GST_OBJECT_LOCK(self);
    s.position = start;
    GST_OBJECT_UNLOCK(self);
    if (flow != GST_FLOW_OK) pauseOnFlow(self, flow);
}

// Without KEY_UNIT the frame frameAt gives is used. With it, SNAP_AFTER alone takes frameFrom's
// frame, SNAP_AFTER with SNAP_BEFORE takes the nearer start (ties go to the earlier), and anything
// else the earlier.
uint64_t snappedFrame(const OxmClipFormat& f, GstClockTime time, GstSeekFlags flags) {
    const uint64_t before = frameAt(f, time);
    if (!(flags & GST_SEEK_FLAG_KEY_UNIT)) return before;
    const uint64_t after = frameFrom(f, time);
    const bool snapBefore = flags & GST_SEEK_FLAG_SNAP_BEFORE;
    const bool snapAfter = flags & GST_SEEK_FLAG_SNAP_AFTER;
    if (snapAfter && !snapBefore) return after;
    if (snapAfter && snapBefore) return time - frameStart(f, before) <= frameStart(f, after) - time ? before : after;
    return before;
}

// Refused before a clip is known, for a rate at or below zero, and for formats other than TIME and
// DEFAULT. DEFAULT positions are taken as frame numbers and turned into times before the segment
// is updated.
gboolean doSeek(GstOxmPlayer* self, GstEvent* event) {
    PlayerState& s = *self->state;
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    GST_OBJECT_LOCK(self);
    const bool known = s.known;
    const OxmClipFormat f = s.format;
    GST_OBJECT_UNLOCK(self);
    if (!known || rate <= 0.0) {
        GST_DEBUG_OBJECT(self, "refusing a seek: %s", known ? "reverse play is not offered" : "no clip yet");
        return FALSE;
    }
    if (format == GST_FORMAT_DEFAULT) {
        if (startType != GST_SEEK_TYPE_NONE && start >= 0) start = static_cast<gint64>(frameStart(f, start));
        if (stopType != GST_SEEK_TYPE_NONE && stop >= 0) stop = static_cast<gint64>(frameStart(f, stop));
    } else if (format != GST_FORMAT_TIME) {
        return FALSE;
    }
    const bool flush = flags & GST_SEEK_FLAG_FLUSH;
    const guint32 seqnum = gst_event_get_seqnum(event);
    // Flush-start comes before pausing so a task blocked in a push returns and taskLock can be
    // taken.
    if (flush) pushToAll(s, withSeqnum(gst_event_new_flush_start(), seqnum));
    pauseTask(self);
    // Taking the task's lock waits out a run in progress; the task is paused, so no new run starts
    // meanwhile.
    g_rec_mutex_lock(&s.taskLock);
    // Worked on a copy, so a failed seek leaves the playing segment unchanged.
    GstSegment segment = s.segment;
    gboolean update = FALSE;
    if (!gst_segment_do_seek(&segment, rate, GST_FORMAT_TIME, flags, startType, start, stopType, stop, &update)) {
        g_rec_mutex_unlock(&s.taskLock);
        return FALSE;
    }
    uint64_t frame = snappedFrame(f, segment.start, flags);
    // Clamped to the frame count so the next run ends the segment at once.
    if (frame > f.frames) frame = f.frames;
    // KEY_UNIT moves the segment to the chosen frame's start; without it the segment keeps the
    // time asked, and clipping trims the sound there.
    if (flags & GST_SEEK_FLAG_KEY_UNIT) {
        const GstClockTime at = frameStart(f, frame);
        segment.start = segment.time = segment.position = at;
    }
    if (flush) {
        // Sent under taskLock, before the new segment, and the combiner forgets the FLUSHING
        // results the flush caused.
        pushToAll(s, withSeqnum(gst_event_new_flush_stop(TRUE), seqnum));
        gst_flow_combiner_reset(s.combiner);
    }
    s.segment = segment;
    s.nextFrame = frame;
    s.needSegment = true;
    s.discont = true;
    s.seqnum = seqnum;
    if (flags & GST_SEEK_FLAG_SEGMENT) {
        GstMessage* message = gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME, segment.start);
        gst_message_set_seqnum(message, seqnum);
        gst_element_post_message(GST_ELEMENT(self), message);
    }
    g_rec_mutex_unlock(&s.taskLock);
    startTask(self);
    return TRUE;
}

// A seek is consumed here and its reference dropped; every other event goes to the default
// handler.
gboolean srcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        const gboolean done = doSeek(GST_OXM_PLAYER(parent), event);
        gst_event_unref(event);
        return done;
    }
    return gst_pad_event_default(pad, parent, event);
}

// Reads a snapshot taken under the object lock, then answers without it.
gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    GstOxmPlayer* self = GST_OXM_PLAYER(parent);
    PlayerState& s = *self->state;
    GST_OBJECT_LOCK(self);
    const bool known = s.known;
    const OxmClipFormat f = s.format;
    const uint64_t totalSamples = s.totalSamples;
    const GstClockTime position = s.position;
    GST_OBJECT_UNLOCK(self);
    // The sound pad answers DEFAULT in samples, the other pads in frames.
    const bool sound = pad == s.pads[kSoundPad];
    const GstClockTime duration = frameStart(f, f.frames);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
        GstFormat format;
        gst_query_parse_duration(query, &format, nullptr);
        if (!known) return FALSE;
        if (format == GST_FORMAT_TIME) {
            gst_query_set_duration(query, format, static_cast<gint64>(duration));
        } else if (format == GST_FORMAT_DEFAULT) {
            gst_query_set_duration(query, format, static_cast<gint64>(sound ? totalSamples : f.frames));
        } else {
            return FALSE;
        }
        return TRUE;
    }
    case GST_QUERY_POSITION: {
        GstFormat format;
        gst_query_parse_position(query, &format, nullptr);
        gint64 value = 0;
        // Before the first push the position is reported as 0.
        const gint64 at = GST_CLOCK_TIME_IS_VALID(position) ? static_cast<gint64>(position) : 0;
        if (!known || !convertValue(f, sound, GST_FORMAT_TIME, at, format, &value)) return FALSE;
        gst_query_set_position(query, format, value);
        return TRUE;
    }
    case GST_QUERY_SEEKING: {
        GstFormat format;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        gint64 end = 0;
        if (!known || !convertValue(f, sound, GST_FORMAT_TIME, static_cast<gint64>(duration), format, &end))
            return FALSE;
        // A DEFAULT range ends at the sample or frame count rather than at the converted duration.
        if (format == GST_FORMAT_DEFAULT) end = static_cast<gint64>(sound ? totalSamples : f.frames);
        gst_query_set_seeking(query, format, TRUE, 0, end);
        return TRUE;
    }
    case GST_QUERY_CONVERT: {
        GstFormat from, to;
        gint64 value, result;
        gst_query_parse_convert(query, &from, &value, &to, nullptr);
        if (!known || !convertValue(f, sound, from, value, to, &result)) return FALSE;
        gst_query_set_convert(query, from, value, to, result);
        return TRUE;
    }
    default:
        return gst_pad_query_default(pad, parent, query);
    }
}

}  // namespace

}  // namespace oxmgst

using oxmgst::PlayerState;

// Abstract: a subclass supplies open_reader and calls start and the pad templates.
G_DEFINE_ABSTRACT_TYPE(GstOxmPlayer, gst_oxm_player, GST_TYPE_ELEMENT)

static void gst_oxm_player_finalize(GObject* object) {
    GstOxmPlayer* self = GST_OXM_PLAYER(object);
    gst_object_unref(self->state->task);
    gst_flow_combiner_free(self->state->combiner);
    g_rec_mutex_clear(&self->state->taskLock);
    delete self->state;
    G_OBJECT_CLASS(gst_oxm_player_parent_class)->finalize(object);
}

static GstStateChangeReturn gst_oxm_player_change_state(GstElement* element, GstStateChange transition) {
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(gst_oxm_player_parent_class)->change_state(element, transition);
    // The pads are flushing by now, so a push the task is blocked in returns.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) gst_oxm_player_stop(GST_OXM_PLAYER(element));
    return result;
}

static void gst_oxm_player_class_init(GstOxmPlayerClass* klass) {
    GST_DEBUG_CATEGORY_INIT(oxm_player_debug, "oxmplayer", 0, "Clip playing common to oxmsrc and oxmdemux");
    G_OBJECT_CLASS(klass)->finalize = gst_oxm_player_finalize;
    GST_ELEMENT_CLASS(klass)->change_state = gst_oxm_player_change_state;
}

// The task runs under taskLock, so a seek holding that lock shuts out a whole run.
static void gst_oxm_player_init(GstOxmPlayer* self) {
    self->state = new PlayerState;
    PlayerState& s = *self->state;
    g_rec_mutex_init(&s.taskLock);
    s.task = gst_task_new(oxmgst::playerLoop, self, nullptr);
    gst_task_set_lock(s.task, &s.taskLock);
    s.combiner = gst_flow_combiner_new();
    gst_segment_init(&s.segment, GST_FORMAT_TIME);
}

// Resets the task's fields under taskLock, then clears stopping and starts the task under the
// object lock. A fresh seqnum ties the first segment and the final EOS together.
void gst_oxm_player_start(GstOxmPlayer* self) {
    PlayerState& s = *self->state;
    g_rec_mutex_lock(&s.taskLock);
    gst_segment_init(&s.segment, GST_FORMAT_TIME);
    s.nextFrame = 0;
    s.needSegment = true;
    s.discont = true;
    s.seqnum = gst_util_seqnum_next();
    g_rec_mutex_unlock(&s.taskLock);
    GST_OBJECT_LOCK(self);
    s.stopping = false;
    gst_task_start(s.task);
    GST_OBJECT_UNLOCK(self);
}

// Setting stopping and stopping the task under one lock keeps pauseTask and startTask from undoing
// it. Joining waits for the loop to leave before the pads and reader it uses are torn down. known
// goes false afterwards, so queries and seeks are refused until a clip is opened again.
void gst_oxm_player_stop(GstOxmPlayer* self) {
    PlayerState& s = *self->state;
    GST_OBJECT_LOCK(self);
    s.stopping = true;
    gst_task_stop(s.task);
    GST_OBJECT_UNLOCK(self);
    gst_task_join(s.task);
    oxmgst::removePads(self);
    s.reader.reset();
    GST_OBJECT_LOCK(self);
    s.known = false;
    s.position = GST_CLOCK_TIME_NONE;
    GST_OBJECT_UNLOCK(self);
}

// Sometimes pads, as exposePads adds only the streams the clip has.
static GstStaticPadTemplate videoTemplate =
    GST_STATIC_PAD_TEMPLATE("video", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS(OXM_VIDEO_TEMPLATE_CAPS));
static GstStaticPadTemplate keyTemplate =
    GST_STATIC_PAD_TEMPLATE("key", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS(OXM_KEY_TEMPLATE_CAPS));
static GstStaticPadTemplate soundTemplate =
    GST_STATIC_PAD_TEMPLATE("audio", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS(OXM_SOUND_TEMPLATE_CAPS));

// Registers the three templates under the names exposePads looks up.
void gst_oxm_player_add_pad_templates(GstElementClass* klass) {
    gst_element_class_add_static_pad_template(klass, &videoTemplate);
    gst_element_class_add_static_pad_template(klass, &keyTemplate);
    gst_element_class_add_static_pad_template(klass, &soundTemplate);
}
