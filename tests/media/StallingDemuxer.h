#pragma once

// A demuxer of MP4 and QuickTime files that takes the file's bytes and never gives a stream,
// and says nothing: a load then stands in its preroll with every streaming thread stopped, as
// it does when GStreamer's decoder bin drops the error of a demuxer it is still plugging in.
// While switched on it outranks every other demuxer of those files, for the pipelines made
// from then on.
namespace StallingDemuxer {
void switchOn(bool on);
}
