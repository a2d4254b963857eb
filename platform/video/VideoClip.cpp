#include "platform/video/VideoClip.h"

#include "host/Files.h"
#include "platform/pictures/Hresult.h"
#include "platform/video/FfmpegLibraries.h"
#include "platform/video/VideoFrameCopy.h"
#include "platform/video/VideoSizing.h"


#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace orv::win {

namespace {

constexpr char kNotSetUp[] = "Media Foundation's reader could not be set up";
constexpr char kNoDecoder[] = "Windows has no decoder on this PC for how it was made (an iPhone device's HEVC wants "
                              "Microsoft's HEVC Video Extensions)";
constexpr HRESULT kUnsupportedByteStream = hresult(0xC00D36C4u); // no demuxer knows the file
constexpr HRESULT kCodecNotFound = hresult(0xC00D5212u);         // no decoder for the stream
constexpr int kTriesPerFrame = 256;
// The demuxers of the containers films come in: MP4 and QuickTime, Matroska and WebM, AVI, MPEG
// transport and program streams, and Windows Media.
constexpr char kFilmContainers[] = "mov,matroska,avi,mpegts,mpeg,asf";

// The decoding library's error as the result number the texts print.
HRESULT resultOf(int error) {
    if (error == AVERROR_INVALIDDATA)
        return kUnsupportedByteStream;
    if (error == AVERROR_DECODER_NOT_FOUND)
        return kCodecNotFound;
    if (error < 0 && error > -4096)
        return hresultFromErrno(-error);
    return E_FAIL;
}

// The clockwise quarter turns the container asks for: 0, 90, 180 or 270.
uint32_t clockwiseRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = ffmpeg().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix == nullptr || size < 9 * sizeof(int32_t))
        return 0;
    // The matrix gives the angle counter-clockwise; the picture is turned the other way.
    const double angle = ffmpeg().av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(angle))
        return 0;
    const long turned = ((-std::lround(angle)) % 360 + 360) % 360;
    return turned == 90 || turned == 180 || turned == 270 ? static_cast<uint32_t>(turned) : 0;
}

class FfmpegFrame final : public DecodedVideoFrame {
public:
    FfmpegFrame(std::unique_ptr<uint8_t[]> picture, size_t size, double time, double duration,
                const VideoFrameFormat& format)
        : picture_(std::move(picture)), size_(size), time_(time), duration_(duration), format_(format) {}

    double time() const override { return time_; }
    double duration() const override { return duration_; }

    bool copyPixels(FramePixels& out) override {
        if (picture_ == nullptr || format_.width == 0 || format_.height == 0)
            return false;
        const uint64_t pitch = static_cast<uint64_t>(std::llabs(format_.stride != 0 ? format_.stride : format_.width * 4));
        bool copied = false;
        if (pitch >= uint64_t{format_.width} * 4 && size_ >= pitch * format_.height) {
            // A negative pitch means the first row is the last one in memory.
            const uint8_t* firstRow = picture_.get() + (format_.stride < 0 ? pitch * (format_.height - 1) : 0);
            copied = copyFramePicture(firstRow, format_.stride < 0 ? -static_cast<int64_t>(pitch) : static_cast<int64_t>(pitch),
                                      format_, out);
        }
        picture_.reset(); // the frame holds no picture afterwards
        return copied;
    }

private:
    std::unique_ptr<uint8_t[]> picture_; // blue, green, red, unused: the decoded sample
    size_t size_ = 0;
    double time_ = 0;
    double duration_ = 0;
    VideoFrameFormat format_;
};

class FfmpegReader final : public VideoClipReader {
public:
    ~FfmpegReader() override {
        ffmpeg().sws_freeContext(scaler_);
        ffmpeg().av_frame_free(&decoded_);
        ffmpeg().av_packet_free(&packet_);
        ffmpeg().avcodec_free_context(&decoder_);
        ffmpeg().avformat_close_input(&file_);
        orv::host::closeFile(fd_);
    }

    // Opening, step by step; each leaves `why` set and the reader to be thrown away on failure.
    bool openFile(const std::string& path, std::string& why);
    bool chooseVideoStream(std::string& why);
    bool openDecoder(std::string& why);
    void chooseSize(uint32_t askedHeight);
    bool readFrameFormat();

    std::unique_ptr<DecodedVideoFrame> nextFrame() override;
    bool rewind() override;

private:
    std::unique_ptr<DecodedVideoFrame> convert();

    AVFormatContext* file_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* decoded_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVStream* stream_ = nullptr;
    int fd_ = -1; // the film's file, held open while the library reads it
    bool draining_ = false;

    // Size of the coded picture and how the container says to show it.
    uint32_t frameWidth_ = 0;
    uint32_t frameHeight_ = 0;
    double pixelAspect_ = 1.0;
    VideoFrameFormat format_; // the decoded frame format and the wanted size
    bool scalerRefused_ = false; // the converter would not scale: pictures come at the coded size
};

bool FfmpegReader::openFile(const std::string& path, std::string& why) {
    file_ = ffmpeg().avformat_alloc_context();
    packet_ = ffmpeg().av_packet_alloc();
    decoded_ = ffmpeg().av_frame_alloc();
    if (file_ == nullptr || packet_ == nullptr || decoded_ == nullptr) {
        why = kNotSetUp;
        return false;
    }
    // Only regular files: opened here first, not blocking, so that a pipe or a device is refused
    // instead of waited on. The library then reads the same file through this descriptor's name,
    // which no later change of the path can swap.
    uint64_t size = 0;
    int error = 0;
    fd_ = orv::host::openRegularFile(path, size, error);
    if (fd_ < 0) {
        why = "Windows cannot open it (" + hresultText(hresultFromErrno(error)) + ")";
        return false;
    }
    // Only the containers films come in, and only files: a playlist, whose entries would name
    // other files or addresses, is no film, and nothing a film names is fetched.
    AVDictionary* options = nullptr;
    ffmpeg().av_dict_set(&options, "protocol_whitelist", "file", 0);
    ffmpeg().av_dict_set(&options, "format_whitelist", kFilmContainers, 0);
    const std::string name = "file:/proc/self/fd/" + std::to_string(fd_);
    int result = ffmpeg().avformat_open_input(&file_, name.c_str(), nullptr, &options);
    ffmpeg().av_dict_free(&options);
    // A container off the list is refused as one no demuxer knows.
    if (result == AVERROR(EINVAL))
        result = AVERROR_INVALIDDATA;
    if (result >= 0)
        result = ffmpeg().avformat_find_stream_info(file_, nullptr);
    if (result < 0) {
        why = "Windows cannot open it (" + hresultText(resultOf(result)) + ")";
        return false;
    }
    return true;
}

bool FfmpegReader::chooseVideoStream(std::string& why) {
    for (unsigned i = 0; i < file_->nb_streams; ++i) {
        AVStream* stream = file_->streams[i];
        // A cover picture beside the sound is not a film.
        const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                           (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
        if (video && stream_ == nullptr)
            stream_ = stream;
        else
            stream->discard = AVDISCARD_ALL;
    }
    if (stream_ == nullptr) {
        why = "it holds no video";
        return false;
    }
    frameWidth_ = static_cast<uint32_t>(std::max(stream_->codecpar->width, 0));
    frameHeight_ = static_cast<uint32_t>(std::max(stream_->codecpar->height, 0));
    if (frameWidth_ == 0 || frameHeight_ == 0) {
        why = "it holds no video Windows can read the size of";
        return false;
    }
    const AVRational aspect = ffmpeg().av_guess_sample_aspect_ratio(file_, stream_, nullptr);
    pixelAspect_ = videoPixelAspect(aspect.num, aspect.den);
    format_.rotation = clockwiseRotation(stream_);
    return true;
}

bool FfmpegReader::openDecoder(std::string& why) {
    const AVCodec* codec = ffmpeg().avcodec_find_decoder(stream_->codecpar->codec_id);
    if (codec == nullptr) {
        why = kNoDecoder;
        return false;
    }
    decoder_ = ffmpeg().avcodec_alloc_context3(codec);
    if (decoder_ == nullptr || ffmpeg().avcodec_parameters_to_context(decoder_, stream_->codecpar) < 0) {
        why = kNotSetUp;
        return false;
    }
    decoder_->pkt_timebase = stream_->time_base;
    decoder_->thread_count = 0; // as many as the processor has
    const int result = ffmpeg().avcodec_open2(decoder_, codec, nullptr);
    if (result < 0) {
        why = "Windows cannot decode it (" + hresultText(resultOf(result)) + ")";
        return false;
    }
    return true;
}

void FfmpegReader::chooseSize(uint32_t askedHeight) {
    const VideoSize wanted = wantedVideoSize(frameWidth_, frameHeight_, pixelAspect_, format_.rotation, askedHeight);
    format_.wantedWidth = wanted.width;
    format_.wantedHeight = wanted.height;
}

// The converter is asked for the wanted size; when it refuses, it gives the coded size and the
// copy scales. Read again whenever the decoded pictures change size.
bool FfmpegReader::readFrameFormat() {
    const uint32_t width = scalerRefused_ ? frameWidth_ : format_.wantedWidth;
    const uint32_t height = scalerRefused_ ? frameHeight_ : format_.wantedHeight;
    if (width == 0 || height == 0)
        return false;
    format_.width = width;
    format_.height = height;
    // Rows a multiple of 64 bytes apart keep the converter on its fast path.
    format_.stride = static_cast<int32_t>((uint64_t{width} * 4 + 63) & ~uint64_t{63});
    return true;
}

std::unique_ptr<DecodedVideoFrame> FfmpegReader::nextFrame() {
    for (int tries = 0; tries < kTriesPerFrame;) {
        int result = ffmpeg().avcodec_receive_frame(decoder_, decoded_);
        if (result == 0)
            return convert();
        if (result != AVERROR(EAGAIN) || draining_)
            return nullptr; // the end, or an error that ends the film
        result = ffmpeg().av_read_frame(file_, packet_);
        if (result == AVERROR_EOF) {
            draining_ = true; // hand over the pictures the decoder still holds
            if (ffmpeg().avcodec_send_packet(decoder_, nullptr) < 0)
                return nullptr;
            continue;
        }
        if (result < 0)
            return nullptr;
        if (packet_->stream_index != stream_->index) {
            ffmpeg().av_packet_unref(packet_);
            continue;
        }
        result = ffmpeg().avcodec_send_packet(decoder_, packet_);
        ffmpeg().av_packet_unref(packet_);
        if (result < 0)
            return nullptr;
        ++tries;
    }
    return nullptr;
}

std::unique_ptr<DecodedVideoFrame> FfmpegReader::convert() {
    const auto source = static_cast<AVPixelFormat>(decoded_->format);
    if (decoded_->width <= 0 || decoded_->height <= 0 || source == AV_PIX_FMT_NONE) {
        ffmpeg().av_frame_unref(decoded_);
        return nullptr;
    }
    if (static_cast<uint32_t>(decoded_->width) != frameWidth_ || static_cast<uint32_t>(decoded_->height) != frameHeight_) {
        // The film changed size on the way: the wanted size stays, the source follows.
        frameWidth_ = static_cast<uint32_t>(decoded_->width);
        frameHeight_ = static_cast<uint32_t>(decoded_->height);
    }
    for (;;) {
        if (!readFrameFormat()) {
            ffmpeg().av_frame_unref(decoded_);
            return nullptr;
        }
        scaler_ = ffmpeg().sws_getCachedContext(scaler_, decoded_->width, decoded_->height, source, static_cast<int>(format_.width),
                                       static_cast<int>(format_.height), AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr,
                                       nullptr);
        if (scaler_ != nullptr || scalerRefused_)
            break;
        scalerRefused_ = true;
    }
    if (scaler_ == nullptr) {
        ffmpeg().av_frame_unref(decoded_);
        return nullptr;
    }
    // The film's own colour matrix and range; films that name none take the usual one for their size.
    AVColorSpace space = decoded_->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED)
        space = decoded_->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    const bool fullRange = decoded_->color_range == AVCOL_RANGE_JPEG;
    ffmpeg().sws_setColorspaceDetails(scaler_, ffmpeg().sws_getCoefficients(space), fullRange ? 1 : 0, ffmpeg().sws_getCoefficients(AVCOL_SPC_BT709),
                             1, 0, 1 << 16, 1 << 16);

    // The converter writes every pixel and the rows' padding is never read: nothing to clear first.
    const size_t size = static_cast<size_t>(format_.stride) * format_.height;
    std::unique_ptr<uint8_t[]> picture(new (std::nothrow) uint8_t[size]);
    if (picture == nullptr) {
        ffmpeg().av_frame_unref(decoded_);
        return nullptr;
    }
    uint8_t* planes[4] = {picture.get(), nullptr, nullptr, nullptr};
    const int strides[4] = {format_.stride, 0, 0, 0};
    const int rows = ffmpeg().sws_scale(scaler_, decoded_->data, decoded_->linesize, 0, decoded_->height, planes, strides);

    const double unit = av_q2d(stream_->time_base);
    int64_t stamp = decoded_->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE)
        stamp = decoded_->pts;
    if (stamp == AV_NOPTS_VALUE)
        stamp = 0;
    else if (stream_->start_time != AV_NOPTS_VALUE)
        stamp -= stream_->start_time;
#if LIBAVUTIL_VERSION_MAJOR >= 58
    const int64_t length = decoded_->duration;
#else
    const int64_t length = decoded_->pkt_duration;
#endif
    const double time = static_cast<double>(stamp) * unit;
    const double duration = length > 0 ? static_cast<double>(length) * unit : 0.0;
    ffmpeg().av_frame_unref(decoded_);
    if (rows <= 0)
        return nullptr;
    return std::make_unique<FfmpegFrame>(std::move(picture), size, time, duration, format_);
}

bool FfmpegReader::rewind() {
    // Back to the file's first packet, by asking for the earliest time there is. Neither the
    // video's start (its first picture's showing time) nor the file's will do: in a transport
    // stream with reordered pictures both lie after the first key picture's decoding time, a seek
    // there lands past it, and nothing after it decodes until the next key picture.
    const int64_t earliest = std::numeric_limits<int64_t>::min();
    if (ffmpeg().avformat_seek_file(file_, -1, earliest, earliest, earliest, 0) < 0)
        return false;
    ffmpeg().avcodec_flush_buffers(decoder_);
    draining_ = false;
    return true;
}

} // namespace

bool startMediaFoundation(std::string* why) {
    // The libraries are opened here, by the first film, not at the program's start. What they
    // would print about damaged films is kept quiet, as the reader reports reading errors only as
    // the film's end.
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        std::string reason;
        const FfmpegLibraries* libraries = loadFfmpeg(reason);
        if (libraries != nullptr)
            libraries->av_log_set_level(AV_LOG_QUIET);
        started = libraries != nullptr;
    });
    if (!started && why != nullptr)
        *why = kNotSetUp;
    return started;
}

std::unique_ptr<VideoClipReader> openVideoClip(const std::string& path, uint32_t height, std::string& why) {
    if (!startMediaFoundation(&why))
        return nullptr;
    auto reader = std::make_unique<FfmpegReader>();
    if (!reader->openFile(path, why) || !reader->chooseVideoStream(why) || !reader->openDecoder(why))
        return nullptr;
    reader->chooseSize(height);
    if (!reader->readFrameFormat()) {
        why = "Windows decodes it at no size it says";
        return nullptr;
    }
    return reader;
}

} // namespace orv::win
