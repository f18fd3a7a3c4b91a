/*
 * Registers a GStreamer element that accepts QuickTime-family input, swallows it and never adds a
 * source pad, so a pipeline that autoplugs it gets no stream and no error from it. The element
 * stays registered once added; switching it on or off only changes its rank, which decides whether
 * autoplugging prefers it.
 */
#include "StallingDemuxer.h"

#include <gst/gst.h>

namespace {

struct Stall
{
    GstElement parent;
};

struct StallClass
{
    GstElementClass parent;
};

GType stall_get_type();
G_DEFINE_TYPE(Stall, stall, GST_TYPE_ELEMENT)

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/quicktime; audio/x-m4a; application/x-3gp"));

GstFlowReturn takeBytes(GstPad *, GstObject *, GstBuffer *buffer)
{
    // The chain function owns the buffer, so it must release it; returning OK keeps upstream
    // pushing.
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

gboolean takeEvent(GstPad *, GstObject *, GstEvent *event)
{
    // End-of-stream is consumed here too, so the element never reacts to it.
    gst_event_unref(event);
    return TRUE;
}

void stall_class_init(StallClass *klass)
{
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_set_static_metadata(element, "Stalling demuxer", "Codec/Demuxer",
                                          "Takes a movie and gives no stream", "Mnemora tests");
}

void stall_init(Stall *self)
{
    GstPad *sink = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(sink, takeBytes);
    gst_pad_set_event_function(sink, takeEvent);
    gst_element_add_pad(GST_ELEMENT(self), sink);
}

} // namespace

namespace StallingDemuxer {

void switchOn(bool on)
{
    static bool registered = false;
    // Switching off before any switch on returns without initialising GStreamer.
    if (!registered && !on)
        return;
    if (!registered) {
        if (!gst_init_check(nullptr, nullptr, nullptr))
            return;
        registered = gst_element_register(nullptr, "mnemorastalldemux", GST_RANK_NONE, stall_get_type());
        if (!registered)
            return;
    }
    if (GstPluginFeature *feature = gst_registry_lookup_feature(gst_registry_get(), "mnemorastalldemux")) {
        // PRIMARY is 256, so on gives 356, ahead of demuxers ranked PRIMARY.
        gst_plugin_feature_set_rank(feature, on ? GST_RANK_PRIMARY + 100 : GST_RANK_NONE);
        gst_object_unref(feature);
    }
}

} // namespace StallingDemuxer
