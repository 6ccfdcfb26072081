/*
 * A GStreamer source element built on the GstOxmPlayer class, which plays the clip file named by
 * its location through the reader that gst_oxm_src_open_reader opens. The location and read-ahead
 * count live in the instance under the object lock. They are set through properties or the file
 * URI handler, and setLocation accepts a new location only in NULL or READY.
 * gst_oxm_src_open_reader snapshots both values and opens the clip through oxmgst::openClipFile,
 * posting library failures as element errors. gst_oxm_src_change_state calls gst_oxm_player_start
 * after a READY to PAUSED change that did not fail.
 */
#include "oxm_src.h"

#include <string>

#include "clip_player.h"
#include "file_frame_reader.h"

namespace {

// The read-ahead property stops at 8, the library's own limit for read-ahead frames.
constexpr guint kMaxReadAhead = 8;
constexpr guint kDefaultReadAhead = 2;

// player comes first, so GObject casts between this and the parent instance hold.
struct GstOxmSrc {
    GstOxmPlayer player;
    gchar* location;  // under the object lock
    // Guarded by the object lock like location; read once per open, so a change reaches only the
    // next open.
    guint readAhead;
};
struct GstOxmSrcClass {
    GstOxmPlayerClass parent_class;
};

// PROP_0 takes id 0, which GObject does not accept as a property id.
enum { PROP_0, PROP_LOCATION, PROP_READ_AHEAD };

// Library failure classes without their own case (damaged, not a clip, I/O and the rest) all
// become OPEN_READ.
GstResourceError resourceErrorFor(OXMLIB_ERROR code) {
    switch (code) {
    case OXMLIB_ERROR_NOT_FOUND: return GST_RESOURCE_ERROR_NOT_FOUND;
    case OXMLIB_ERROR_ACCESS: return GST_RESOURCE_ERROR_NOT_AUTHORIZED;
    case OXMLIB_ERROR_NO_MEMORY: return GST_RESOURCE_ERROR_NO_SPACE_LEFT;
    default: return GST_RESOURCE_ERROR_OPEN_READ;
    }
}

// Declared here so that G_DEFINE_TYPE_WITH_CODE can name it before its definition further down.
void gst_oxm_src_uri_handler_init(gpointer iface, gpointer data);

}  // namespace

#define GST_OXM_SRC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), gst_oxm_src_get_type(), GstOxmSrc))

G_DEFINE_TYPE_WITH_CODE(GstOxmSrc, gst_oxm_src, GST_TYPE_OXM_PLAYER,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, gst_oxm_src_uri_handler_init))

static oxmgst::FrameReader* gst_oxm_src_open_reader(GstOxmPlayer* player, GstFlowReturn* flow) {
    // Installed as the player class's open_reader. It returns a new reader that the caller owns,
    // or null after posting an error; *flow stays GST_FLOW_OK either way.
    GstOxmSrc* self = GST_OXM_SRC(player);
    *flow = GST_FLOW_OK;
    // Copying under the lock keeps a concurrent setLocation from freeing the string while it is in
    // use; the slow open then runs unlocked.
    GST_OBJECT_LOCK(self);
    const std::string location = self->location ? self->location : "";
    const guint readAhead = self->readAhead;
    GST_OBJECT_UNLOCK(self);
    if (location.empty()) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("No clip to play: the location is not set."), (nullptr));
        return nullptr;
    }
    std::string why, refused;
    OXMLIB_ERROR code = OXMLIB_ERROR_NONE;
    // The reader, the failure text, its class and a read-ahead refusal come back separately, so a
    // refused read-ahead can still yield a working reader.
    auto reader = oxmgst::openClipFile(location.c_str(), readAhead, &why, &code, &refused);
    if (!refused.empty())
        GST_ELEMENT_WARNING(self, RESOURCE, SETTINGS, ("read-ahead %u is not taken; the clip plays without: %s", readAhead, refused.c_str()),
                            (nullptr));
    // gst_element_message_full takes ownership of both strings, which is why they are duplicated.
    if (!reader) {
        // The library's own words, as the message a user sees.
        gst_element_message_full(GST_ELEMENT(self), GST_MESSAGE_ERROR, GST_RESOURCE_ERROR, resourceErrorFor(code),
                                 g_strdup(why.c_str()), g_strdup_printf("location %s", location.c_str()),
                                 __FILE__, GST_FUNCTION, __LINE__);
        return nullptr;
    }
    return reader.release();
}

// The parent runs first; the player starts only when that transition did not fail, so an async
// result also starts it.
static GstStateChangeReturn gst_oxm_src_change_state(GstElement* element, GstStateChange transition) {
    const GstStateChangeReturn result = GST_ELEMENT_CLASS(gst_oxm_src_parent_class)->change_state(element, transition);
    if (result != GST_STATE_CHANGE_FAILURE && transition == GST_STATE_CHANGE_READY_TO_PAUSED)
        gst_oxm_player_start(GST_OXM_PLAYER(element));
    return result;
}

// Shared by the property and the URI handler. The state check and the write happen under one lock,
// and a null location clears it. The notify comes after the unlock, because a handler that reads
// the property takes the same lock.
static gboolean setLocation(GstOxmSrc* self, const gchar* location, GError** error) {
    GstState state;
    GST_OBJECT_LOCK(self);
    state = GST_STATE(self);
    if (state != GST_STATE_READY && state != GST_STATE_NULL) {
        GST_OBJECT_UNLOCK(self);
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "The location of a playing oxmsrc cannot change.");
        return FALSE;
    }
    g_free(self->location);
    self->location = g_strdup(location);
    GST_OBJECT_UNLOCK(self);
    g_object_notify(G_OBJECT(self), "location");
    return TRUE;
}

static void gst_oxm_src_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstOxmSrc* self = GST_OXM_SRC(object);
    switch (id) {
    // A refusal outside NULL or READY is not reported on this path: the error pointer is null and
    // the result is dropped.
    case PROP_LOCATION: setLocation(self, g_value_get_string(value), nullptr); break;
    case PROP_READ_AHEAD:
        GST_OBJECT_LOCK(self);
        // GObject has already held the value to the range 0 to kMaxReadAhead from the param spec.
        self->readAhead = g_value_get_uint(value);
        GST_OBJECT_UNLOCK(self);
        break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void gst_oxm_src_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstOxmSrc* self = GST_OXM_SRC(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
    case PROP_LOCATION: g_value_set_string(value, self->location); break;
    case PROP_READ_AHEAD: g_value_set_uint(value, self->readAhead); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

static void gst_oxm_src_finalize(GObject* object) {
    g_free(GST_OXM_SRC(object)->location);
    G_OBJECT_CLASS(gst_oxm_src_parent_class)->finalize(object);
}

static void gst_oxm_src_class_init(GstOxmSrcClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    object->set_property = gst_oxm_src_set_property;
    object->get_property = gst_oxm_src_get_property;
    object->finalize = gst_oxm_src_finalize;
    g_object_class_install_property(
        object, PROP_LOCATION,
        g_param_spec_string("location", "Location", "The clip file to play", nullptr,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                     GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        object, PROP_READ_AHEAD,
        g_param_spec_uint("read-ahead", "Read-ahead",
                          "Frames the library reads ahead of playing in order (0: none)", 0, kMaxReadAhead,
                          kDefaultReadAhead,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                   GST_PARAM_MUTABLE_READY)));
    gst_element_class_set_static_metadata(element, "Clip file source", "Source/File",
                                          "Plays a clip file: woven UYVY pictures, GRAY8 keys and 48 kHz sound",
                                          "OxmLib2");
    gst_oxm_player_add_pad_templates(element);
    element->change_state = gst_oxm_src_change_state;
    // The cast holds because GstOxmSrcClass starts with GstOxmPlayerClass.
    reinterpret_cast<GstOxmPlayerClass*>(klass)->open_reader = gst_oxm_src_open_reader;
}

static void gst_oxm_src_init(GstOxmSrc* self) {
    self->location = nullptr;
    self->readAhead = kDefaultReadAhead;
}

namespace {

GstURIType uriType(GType) { return GST_URI_SRC; }

// Only the file scheme; the static array outlives every caller, as the interface requires.
const gchar* const* uriProtocols(GType) {
    static const gchar* const protocols[] = {"file", nullptr};
    return protocols;
}

gchar* uriGet(GstURIHandler* handler) {
    GstOxmSrc* self = GST_OXM_SRC(handler);
    GST_OBJECT_LOCK(self);
    // A new string that the caller frees, or null while no location is set.
    gchar* uri = self->location ? gst_filename_to_uri(self->location, nullptr) : nullptr;
    GST_OBJECT_UNLOCK(self);
    return uri;
}

gboolean uriSet(GstURIHandler* handler, const gchar* uri, GError** error) {
    gchar* location = gst_uri_get_location(uri);
    if (!location) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "Not a file URI: %s", uri);
        return FALSE;
    }
    // When g_filename_from_uri gives nothing, the location from gst_uri_get_location is stored
    // instead; setLocation copies it, so both are freed here.
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    const gboolean done = setLocation(GST_OXM_SRC(handler), path ? path : location, error);
    g_free(path);
    g_free(location);
    return done;
}

void gst_oxm_src_uri_handler_init(gpointer iface, gpointer) {
    auto* handler = static_cast<GstURIHandlerInterface*>(iface);
    handler->get_type = uriType;
    handler->get_protocols = uriProtocols;
    handler->get_uri = uriGet;
    handler->set_uri = uriSet;
}

}  // namespace
