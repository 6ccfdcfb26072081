// Runs one pipeline description to its end, for the leaks check. It stands
// in for gst-launch-1.0, whose main loop can miss an error posted before the
// loop starts and then waits for ever (seen on busy 2-core machines with the
// leaks tracer's logging slowing every step). Here the bus is read directly,
// so the end is always seen, however late or early it comes.
//   oxm_gst_pipeline_run DESCRIPTION...
// Exit status: 0 at the end of the stream, 1 after an error (its text on
// standard error), 2 when GStreamer cannot make the pipeline.
#include <gst/gst.h>

namespace {

void printError(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    g_printerr("ERROR: from element %s: %s\n%s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
               error ? error->message : "(no text)", debug ? debug : "");
    g_clear_error(&error);
    g_free(debug);
}

// Waits for the end of the stream or an error; after a failed state change
// only an error already posted is taken, since nothing more will come.
int awaitEnd(GstElement* pipeline, bool failed) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, failed ? 0 : GST_CLOCK_TIME_NONE,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    int status = 1;
    if (message == nullptr) {
        g_printerr("ERROR: the pipeline did not start, and posted no error\n");
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        printError(message);
    } else {
        status = 0;
    }
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    if (argc < 2) {
        g_printerr("usage: oxm_gst_pipeline_run DESCRIPTION...\n");
        return 2;
    }
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launchv(const_cast<const gchar**>(argv + 1), &error);
    if (pipeline == nullptr || error != nullptr) {
        g_printerr("ERROR: the pipeline cannot be made: %s\n", error ? error->message : "(no text)");
        g_clear_error(&error);
        if (pipeline) gst_object_unref(pipeline);
        return 2;
    }
    const bool failed = gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE;
    const int status = awaitEnd(pipeline, failed);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // The leaks tracer gives its verdict here.
    gst_deinit();
    return status;
}
