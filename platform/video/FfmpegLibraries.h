#pragma once
// FFmpeg's libraries, opened when the first film is (never at start, so that a program showing a
// scene neither maps them nor their own dependencies nor pays for their symbols), and the calls
// the film reader makes through them. Any thread; the first call of `loadFfmpeg` opens them once
// for the process, later calls give its answer. Nothing is ever closed again.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace orv::win {

// (library, function) for each call of the reader.
#define ORV_FFMPEG_FUNCTIONS(X)                                                                                       \
    X(avutil, av_dict_free)                                                                                           \
    X(avutil, av_dict_set)                                                                                            \
    X(avutil, av_display_rotation_get)                                                                                \
    X(avutil, av_frame_alloc)                                                                                         \
    X(avutil, av_frame_free)                                                                                          \
    X(avutil, av_frame_unref)                                                                                         \
    X(avutil, av_log_set_level)                                                                                       \
    X(avcodec, av_packet_alloc)                                                                                       \
    X(avcodec, av_packet_free)                                                                                        \
    X(avcodec, av_packet_unref)                                                                                       \
    X(avcodec, avcodec_alloc_context3)                                                                                \
    X(avcodec, avcodec_find_decoder)                                                                                  \
    X(avcodec, avcodec_flush_buffers)                                                                                 \
    X(avcodec, avcodec_free_context)                                                                                  \
    X(avcodec, avcodec_open2)                                                                                         \
    X(avcodec, avcodec_parameters_to_context)                                                                         \
    X(avcodec, avcodec_receive_frame)                                                                                 \
    X(avcodec, avcodec_send_packet)                                                                                   \
    X(avformat, av_guess_sample_aspect_ratio)                                                                         \
    X(avformat, av_read_frame)                                                                                        \
    X(avformat, av_stream_get_side_data)                                                                              \
    X(avformat, avformat_alloc_context)                                                                               \
    X(avformat, avformat_close_input)                                                                                 \
    X(avformat, avformat_find_stream_info)                                                                            \
    X(avformat, avformat_open_input)                                                                                  \
    X(avformat, avformat_seek_file)                                                                                   \
    X(swscale, sws_freeContext)                                                                                       \
    X(swscale, sws_getCachedContext)                                                                                  \
    X(swscale, sws_getCoefficients)                                                                                   \
    X(swscale, sws_scale)                                                                                             \
    X(swscale, sws_setColorspaceDetails)

struct FfmpegLibraries {
#define ORV_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    ORV_FFMPEG_FUNCTIONS(ORV_FFMPEG_MEMBER)
#undef ORV_FFMPEG_MEMBER
};

// Opens the libraries of the versions this program was built against and finds every call; null,
// with the system's reason in `why`, when one is missing.
const FfmpegLibraries* loadFfmpeg(std::string& why);

// The table `loadFfmpeg` made; only once it succeeded (a reader exists only then).
const FfmpegLibraries& ffmpeg();

} // namespace orv::win
