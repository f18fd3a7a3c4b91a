// The streaming threads' side of a pipeline: frames copied into its slot, the video's own size,
// and the decoders' threads and handling of late and damaged pictures.

#include "platform/media/MediaPipeline.h"

#include <gst/video/video.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// A streaming thread: the frame in its sample, copied into the slot.
GstFlowReturn takeSample(GstSample *sample, MediaPipeline *pipe)
{
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    if (buffer && caps && gst_video_info_from_caps(&info, caps)) {
        GstVideoFrame mapped;
        if (gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
            const int width = GST_VIDEO_FRAME_WIDTH(&mapped);
            const int height = GST_VIDEO_FRAME_HEIGHT(&mapped);
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
            const auto *data = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
            QImage image(width, height, QImage::Format_RGB32);
            if (!image.isNull()) {
                const int row = std::min<int>(stride, width * 4);
                for (int y = 0; y < height; ++y)
                    memcpy(image.scanLine(y), data + qsizetype(y) * stride, row);
            }
            gst_video_frame_unmap(&mapped);
            if (!image.isNull()) {
                ++pipe->arrivals; // a picture shown: the file goes on, however late
                QImage shown; // the frame the window did not take, freed after the lock goes
                std::lock_guard lock(pipe->mutex);
                shown = std::exchange(pipe->frame, std::move(image));
                if (!pipe->framePosted && pipe->receiver) {
                    pipe->framePosted = true;
                    pipe->toWindowLocked([](MediaPlayer &player) { MediaPipeline::takeFrame(player); });
                }
            }
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

} // namespace

namespace MediaInternal {

GstFlowReturn onPreroll(GstAppSink *sink, gpointer data)
{
    if (MediaPlayer::prerollHold)
        MediaPlayer::prerollHold(static_cast<MediaPipeline *>(data)->path);
    return takeSample(gst_app_sink_pull_preroll(sink), static_cast<MediaPipeline *>(data));
}

GstFlowReturn onSample(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (MediaPlayer::frameHold && sample) {
        // The frame's place in the file, ms (-1: not known).
        qint64 ms = -1;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        const GstSegment *segment = gst_sample_get_segment(sample);
        if (buffer && segment && GST_BUFFER_PTS_IS_VALID(buffer)) {
            const guint64 at = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
            if (at != GST_CLOCK_TIME_NONE)
                ms = qint64(at / GST_MSECOND);
        }
        MediaPlayer::frameHold(static_cast<MediaPipeline *>(data)->path, ms);
    }
    return takeSample(sample, static_cast<MediaPipeline *>(data));
}

// A streaming thread: the decoded video's own display size, read as it reaches the scaler and
// told to the window (the view sizes itself by it).
GstPadProbeReturn onVideoCaps(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstVideoInfo video;
    if (!caps || !gst_video_info_from_caps(&video, caps) || video.width <= 0 || video.height <= 0)
        return GST_PAD_PROBE_OK;
    int width = video.width;
    if (video.par_n > 0 && video.par_d > 0 && video.par_n != video.par_d)
        width = int(qint64(video.width) * video.par_n / video.par_d);
    const QSize natural(std::max(width, 1), video.height);
    auto *pipe = static_cast<MediaPipeline *>(data);
    std::lock_guard lock(pipe->mutex);
    if (pipe->natural != natural) {
        pipe->natural = natural;
        pipe->toWindowLocked([natural](MediaPlayer &player) { MediaPipeline::sourceSize(player, natural); });
    }
    return GST_PAD_PROBE_OK;
}

} // namespace MediaInternal

namespace {

// A streaming thread: the file gave a frame or samples, read or decoded.
GstPadProbeReturn onArrival(GstPad *, GstPadProbeInfo *, gpointer data)
{
    ++static_cast<MediaPipeline *>(data)->arrivals;
    return GST_PAD_PROBE_OK;
}

// The decoder threads a movie's decoder may run. The decoder otherwise starts one for each core,
// and each holds pictures of its own in flight (a 1080p movie held some 120 MB more than with
// one, a 4K movie some 450 MB more): a page of eight movies then held a gigabyte. One thread
// decodes a phone's HD movie several times faster than it plays; a picture bigger than 1080p
// gets a second one, as long as no other file plays beside it.
int decoderThreads(int width, int height, int playingBeside)
{
    const bool big = qint64(width) * height > qint64(1920) * 1088;
    return big && playingBeside == 0 ? 2 : 1;
}

// A streaming thread: the decoder's input caps are about to reach it (it opens its codec with
// them): its threads are set for the picture's size first.
GstPadProbeReturn onDecoderCaps(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure *s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    gint width = 0;
    gint height = 0;
    if (!s || !gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height))
        return GST_PAD_PROBE_OK;
    GstElement *decoder = gst_pad_get_parent_element(pad);
    if (!decoder)
        return GST_PAD_PROBE_OK;
    const int beside = std::max(0, MediaPlayer::livePipelines() - 1);
    g_object_set(decoder, "max-threads", decoderThreads(width, height, beside), nullptr);
    gst_object_unref(decoder);
    return GST_PAD_PROBE_OK;
}

// A streaming thread: a picture on its way into a movie's decoder, handed to the test hook.
// Nothing is dropped here: a picture left out before the decoder leaves the pictures made from
// it without their reference (blocks and smears, or flat grey), so late pictures are skipped by
// the decoder and the sink themselves (see lateFramesSkipped).
GstPadProbeReturn onDecoderInput(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    const GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || !MediaPlayer::decodeHold)
        return GST_PAD_PROBE_OK;
    const GstClockTime at = GST_BUFFER_DTS_IS_VALID(buffer) ? GST_BUFFER_DTS(buffer) : GST_BUFFER_PTS(buffer);
    MediaPlayer::decodeHold(static_cast<const MediaPipeline *>(data)->path,
                            GST_CLOCK_TIME_IS_VALID(at) ? qint64(at / GST_MSECOND) : -1);
    return GST_PAD_PROBE_OK;
}

// Sets a property the element has (decoders differ in which they have).
void setIfPresent(GstElement *element, const char *name, gboolean value)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), name))
        g_object_set(element, name, value, nullptr);
}

// A video decoder as it joins the pipeline: a picture it cannot make whole is not shown. It
// answers the frame sink's lateness reports (quality of service): once late it leaves out the
// pictures nothing else is made from and drops the ones it made too late before they are
// converted, so a decoder that falls behind catches up with the clock on its own, every picture
// it shows made from the references it was given. Whatever it cannot make whole (a reference
// lost in the file) it discards rather than showing it half made, grey or smeared.
void lateFramesSkipped(GstElement *decoder)
{
    setIfPresent(decoder, "qos", TRUE);
    setIfPresent(decoder, "discard-corrupted-frames", TRUE);
    setIfPresent(decoder, "output-corrupt", FALSE);
}

} // namespace

namespace MediaInternal {

// A streaming thread: an element was put into the pipeline. What its demuxers read and its
// decoders decode is counted, so that a file still working on a busy machine (a slow first
// picture included) is told from one that stands.
void onElementAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    const gchar *klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    if (!klass)
        return;
    if (std::strstr(klass, "Demux")) {
        // Its source pads come as it finds the streams.
        g_signal_connect(element, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer pipe) {
                             if (GST_PAD_IS_SRC(pad))
                                 gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onArrival, pipe, nullptr);
                         }),
                         data);
    } else if (std::strstr(klass, "Decoder")) {
        if (std::strstr(klass, "Video")) {
            if (GstPad *input = gst_element_get_static_pad(element, "sink")) {
                if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
                    gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onDecoderCaps, data, nullptr);
                // The hook's probe only watches; none is put there without it.
                if (MediaPlayer::decodeHold)
                    gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, onDecoderInput, data, nullptr);
                gst_object_unref(input);
            }
            lateFramesSkipped(element);
        }
        if (GstPad *pad = gst_element_get_static_pad(element, "src")) {
            gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onArrival,
                              data, nullptr);
            gst_object_unref(pad);
        }
    }
}

// The processor time a thread of this program has used, in ns (0 once it has gone).
quint64 threadRunNs(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(thread));
    FILE *file = std::fopen(path, "re");
    if (!file)
        return 0;
    unsigned long long ns = 0;
    if (std::fscanf(file, "%llu", &ns) != 1)
        ns = 0;
    std::fclose(file);
    return ns;
}

// A streaming thread tells its start and its end itself (on its own thread).
void streamingThreadStatus(MediaPipeline *pipe, GstMessage *message)
{
    GstStreamStatusType type = GST_STREAM_STATUS_TYPE_CREATE;
    gst_message_parse_stream_status(message, &type, nullptr);
    if (type != GST_STREAM_STATUS_TYPE_ENTER && type != GST_STREAM_STATUS_TYPE_LEAVE)
        return;
    const pid_t self = gettid();
    // Read before the lock, which the window's thread takes too.
    const quint64 ranNs = type == GST_STREAM_STATUS_TYPE_LEAVE ? threadRunNs(self) : 0;
    std::lock_guard lock(pipe->mutex);
    auto it = std::find(pipe->threads.begin(), pipe->threads.end(), self);
    if (type == GST_STREAM_STATUS_TYPE_ENTER) {
        if (it == pipe->threads.end())
            pipe->threads.push_back(self);
    } else if (it != pipe->threads.end()) {
        pipe->endedThreadsNs += ranNs;
        pipe->threads.erase(it);
    }
}

} // namespace MediaInternal
