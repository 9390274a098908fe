#include "video/encoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "machine/screen.hpp"

namespace vorn {

namespace {

std::uint32_t argb(const Rgb& c) { return 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; }

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The file as FFmpeg's input and output: reads and writes at a position of
// its own, so that the MP4 muxer's second look at the file (to put the index
// before the pictures) does not move the writer's place.
struct FileAccess {
  int fd = -1;
  std::int64_t position = 0;
  int error = 0;  // the system's, once a read or write failed
};

int read_file(void* opaque, std::uint8_t* buf, int size) {
  auto* f = static_cast<FileAccess*>(opaque);
  for (;;) {
    const ssize_t n = ::pread(f->fd, buf, static_cast<std::size_t>(size), f->position);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f->error = errno;
      return AVERROR(f->error);
    }
    if (n == 0) return AVERROR_EOF;
    f->position += n;
    return static_cast<int>(n);
  }
}

int write_file(void* opaque, std::uint8_t* buf, int size) {
  auto* f = static_cast<FileAccess*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(f->fd, buf + done, static_cast<std::size_t>(size - done), f->position);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f->error = errno;
      return AVERROR(f->error);
    }
    done += static_cast<int>(n);
    f->position += n;
  }
  return size;
}

std::int64_t seek_file(void* opaque, std::int64_t offset, int whence) {
  auto* f = static_cast<FileAccess*>(opaque);
  struct stat st {};
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      if (::fstat(f->fd, &st) != 0) return AVERROR(errno);
      return st.st_size;
    case SEEK_SET: f->position = offset; break;
    case SEEK_CUR: f->position += offset; break;
    case SEEK_END:
      if (::fstat(f->fd, &st) != 0) return AVERROR(errno);
      f->position = st.st_size + offset;
      break;
    default: return AVERROR(EINVAL);
  }
  return f->position;
}

constexpr int kIoBufferSize = 1 << 16;

AVIOContext* open_access(FileAccess* access, bool writing) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (!buffer) return nullptr;
  AVIOContext* io = avio_alloc_context(buffer, kIoBufferSize, writing ? 1 : 0, access, read_file,
                                       writing ? write_file : nullptr, seek_file);
  if (!io) av_free(buffer);
  return io;
}

void close_access(AVIOContext* io) {
  if (!io) return;
  av_freep(&io->buffer);
  avio_context_free(&io);
}

// What the muxer opens to read the file again: the same file, at a place of its own.
struct ReopenedFiles {
  std::vector<std::unique_ptr<FileAccess>> accesses;
};

int reopen_file(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  auto* main = static_cast<FileAccess*>(s->pb->opaque);
  auto* reopened = static_cast<ReopenedFiles*>(s->opaque);
  reopened->accesses.push_back(std::make_unique<FileAccess>(FileAccess{.fd = main->fd}));
  *pb = open_access(reopened->accesses.back().get(), false);
  return *pb ? 0 : AVERROR(ENOMEM);
}

int close_reopened(AVFormatContext*, AVIOContext* pb) {
  close_access(pb);
  return 0;
}

struct CodecChoice {
  const char* muxer;
  const char* video;
  AVPixelFormat pixels;
  const char* audio;  // nullptr: no sound
  AVSampleFormat samples;
};

CodecChoice choice_for(VideoFormat f) {
  switch (f) {
    case VideoFormat::Mp4: return {"mp4", "libx264", AV_PIX_FMT_YUV420P, "aac", AV_SAMPLE_FMT_FLTP};
    case VideoFormat::WebM: return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "libopus", AV_SAMPLE_FMT_FLT};
    case VideoFormat::Gif: break;
  }
  return {"gif", "gif", AV_PIX_FMT_PAL8, nullptr, AV_SAMPLE_FMT_NONE};
}

// A frame's time in a GIF's hundredths of a second.
std::int64_t gif_time(std::int64_t frame) { return (frame * 100 + kFramesPerSecond / 2) / kFramesPerSecond; }

}  // namespace

std::optional<VideoFormat> video_format_of(const std::filesystem::path& file) {
  const std::string ext = lowered(file.extension().string());
  if (ext == ".mp4") return VideoFormat::Mp4;
  if (ext == ".webm") return VideoFormat::WebM;
  if (ext == ".gif") return VideoFormat::Gif;
  return std::nullopt;
}

struct VideoEncoder::Impl {
  VideoFormat format;
  CodecChoice choice;
  int width, height;
  FileAccess access;
  ReopenedFiles reopened;
  AVFormatContext* muxer = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* colours = nullptr;    // a GIF's picture: colour numbers and the EGA palette
  AVFrame* converted = nullptr;  // the others': the codec's planes
  // Each of the 16 colours in those planes, as swscale converts it.
  std::array<std::uint8_t, 16> luma{};
  // The colour of two neighbouring pixels together, by their two colour numbers.
  std::array<std::uint16_t, 256> blue_pairs{}, red_pairs{};
  AVFrame* samples = nullptr;
  AVPacket* packet = nullptr;
  std::vector<float> pending;  // sound not yet a whole frame of the codec's
  std::int64_t samples_sent = 0;  // to the codec, which never sees a skipped stretch
  // A long silence is not encoded: the codec sees only its edges, and the
  // packets of its middle are copies of a packet the codec made of silence,
  // put in at the first of its packets from `gap_at` on (codec time); every
  // later packet stands `gap_offset` further on.
  std::int64_t gap_at = 0, gap_length = 0;
  std::int64_t gap_offset = 0;
  std::int64_t skipped = 0;  // the samples of all such stretches
  AVPacket* last_sound = nullptr;  // the sound's packet written last
  AVPacket* copy = nullptr;        // a copy of it on its way to the muxer
  std::int64_t last_frame = -1;
  std::int64_t next_duration = 1;
  // The GIF's picture not yet sent, and its time in hundredths.
  bool held = false;
  std::int64_t held_at = 0;

  bool header_written = false, trailer_written = false;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  // Everything the libraries gave, also when the encoder could not be made whole.
  ~Impl() {
    av_frame_free(&colours);
    av_frame_free(&converted);
    av_frame_free(&samples);
    av_packet_free(&packet);
    av_packet_free(&last_sound);
    av_packet_free(&copy);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    // A file begun but not ended (the video was stopped, or failed): the
    // muxer frees what it keeps of it only as it writes the trailer, into
    // the temporary file that goes anyway.
    if (muxer && header_written && !trailer_written) av_write_trailer(muxer);
    if (muxer) {
      close_access(muxer->pb);
      muxer->pb = nullptr;
      avformat_free_context(muxer);
    }
  }

  // A failure of the library, or of the file beneath it.
  [[noreturn]] void fail(const std::string& what, int code) {
    if (access.error) throw EncoderError(std::strerror(access.error), access.error);
    throw EncoderError(what + ": " + av_error_text(code));
  }
  void check(int code, const char* what) {
    if (code < 0) fail(what, code);
  }

  AVCodecContext* open_codec(const char* name, const std::function<void(AVCodecContext*)>& set,
                             AVDictionary** options) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) throw EncoderError(std::string("this FFmpeg has no ") + name + " encoder");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) throw EncoderError("out of memory");
    set(c);
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(c, codec, options);
    av_dict_free(options);
    if (r < 0) {
      avcodec_free_context(&c);
      fail(std::string("cannot start the ") + name + " encoder", r);
    }
    return c;
  }

  AVStream* add_stream(AVCodecContext* c) {
    AVStream* s = avformat_new_stream(muxer, nullptr);
    if (!s) throw EncoderError("out of memory");
    check(avcodec_parameters_from_context(s->codecpar, c), "cannot describe a stream");
    s->time_base = c->time_base;
    return s;
  }

  void drain(AVCodecContext* c, AVStream* s) {
    for (;;) {
      const int r = avcodec_receive_packet(c, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      check(r, "cannot encode");
      if (c == video && packet->duration == 0) packet->duration = format == VideoFormat::Gif ? next_duration : 1;
      if (c == audio) {
        if (gap_length > 0 && packet->pts >= gap_at) fill_gap(packet->pts);
        packet->pts += gap_offset;
        packet->dts += gap_offset;
        av_packet_unref(last_sound);
        check(av_packet_ref(last_sound, packet), "out of memory");
      }
      write(packet, c, s);
    }
  }

  void write(AVPacket* p, AVCodecContext* c, AVStream* s) {
    av_packet_rescale_ts(p, c->time_base, s->time_base);
    p->stream_index = s->index;
    check(av_interleaved_write_frame(muxer, p), "cannot write");
  }

  // The silent stretch from `at` on (codec time), in copies of the last
  // packet, which the codec made of silence.
  void fill_gap(std::int64_t at) {
    const std::int64_t step = last_sound->duration > 0 ? last_sound->duration : samples->nb_samples;
    const std::int64_t copies = gap_length / step;
    for (std::int64_t i = 0; i < copies; ++i) {
      check(av_packet_ref(packet_copy(), last_sound), "out of memory");
      AVPacket* p = copy;
      p->pts = p->dts = at + gap_offset + i * step;
      p->duration = step;
      write(p, audio, audio_stream);
      // The muxer holds the sound back until the picture catches up, and
      // a still picture sends nothing: it writes what it holds as it goes.
      if (i % 4096 == 4095) check(av_interleaved_write_frame(muxer, nullptr), "cannot write");
    }
    gap_offset += copies * step;
    gap_length = 0;
  }
  AVPacket* packet_copy() {
    if (!copy) copy = av_packet_alloc();
    if (!copy) throw EncoderError("out of memory");
    return copy;
  }

  // The 16 colours through swscale once, each a square of two by two pixels,
  // so that a picture is then only looked up.
  void convert_palette() {
    constexpr int kWide = 2 * 16;
    std::array<std::uint32_t, kWide * 2> squares{};
    for (int i = 0; i < kWide; ++i) squares[std::size_t(i)] = squares[std::size_t(i + kWide)] = argb(kPalette[std::size_t(i / 2)]);
    std::array<std::uint8_t, kWide * 2> y{};
    std::array<std::uint8_t, 16> u{}, v{};
    SwsContext* c = sws_getContext(kWide, 2, AV_PIX_FMT_RGB32, kWide, 2, choice.pixels, SWS_POINT, nullptr, nullptr,
                                   nullptr);
    if (!c) throw EncoderError("cannot convert the colours");
    const std::uint8_t* in[4] = {reinterpret_cast<const std::uint8_t*>(squares.data()), nullptr, nullptr, nullptr};
    const int in_stride[4] = {kWide * 4, 0, 0, 0};
    std::uint8_t* out[4] = {y.data(), u.data(), v.data(), nullptr};
    const int out_stride[4] = {kWide, 16, 16, 0};
    sws_scale(c, in, in_stride, 0, 2, out, out_stride);
    sws_freeContext(c);
    for (std::size_t i = 0; i < 16; ++i) luma[i] = y[2 * i];
    for (std::size_t a = 0; a < 16; ++a)
      for (std::size_t b = 0; b < 16; ++b) {
        blue_pairs[a << 4 | b] = static_cast<std::uint16_t>(u[a] + u[b]);
        red_pairs[a << 4 | b] = static_cast<std::uint16_t>(v[a] + v[b]);
      }
  }

  void fill(std::span<const std::uint8_t> pixels) {
    std::array<std::uint32_t, 256> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = argb(kPalette[i & 15]);
    for (int y = 0; y < height; ++y)
      std::memcpy(colours->data[0] + std::ptrdiff_t(y) * colours->linesize[0],
                  pixels.data() + std::size_t(y) * width, std::size_t(width));
    std::memcpy(colours->data[1], palette.data(), sizeof palette);
  }

  // The picture in the codec's planes: each colour number's brightness, and
  // the colour of each square of two by two pixels as the mean of theirs.
  void fill_planes(std::span<const std::uint8_t> pixels) {
    AVFrame* f = converted;
    const std::size_t w = std::size_t(width);
    // The game's rows stand two or three times each: a row like the one
    // above it is copied.
    const auto same_rows = [&](int y, int rows) {
      return y >= rows && std::memcmp(pixels.data() + std::size_t(y) * w, pixels.data() + std::size_t(y - rows) * w,
                                      w * std::size_t(rows)) == 0;
    };
    const std::array<std::uint8_t, 16> brightness = luma;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = f->data[0] + std::ptrdiff_t(y) * f->linesize[0];
      if (same_rows(y, 1)) {
        std::memcpy(row, row - f->linesize[0], w);
        continue;
      }
      const std::uint8_t* from = pixels.data() + std::size_t(y) * w;
      for (std::size_t x = 0; x < w; ++x) row[x] = brightness[from[x] & 15];
    }
    for (int y = 0; y < height / 2; ++y) {
      std::uint8_t* blue_row = f->data[1] + std::ptrdiff_t(y) * f->linesize[1];
      std::uint8_t* red_row = f->data[2] + std::ptrdiff_t(y) * f->linesize[2];
      if (same_rows(2 * y, 2)) {
        std::memcpy(blue_row, blue_row - f->linesize[1], w / 2);
        std::memcpy(red_row, red_row - f->linesize[2], w / 2);
        continue;
      }
      const std::uint8_t* top = pixels.data() + std::size_t(2 * y) * w;
      const std::uint8_t* bottom = top + w;
      for (std::size_t x = 0; x < w / 2; ++x) {
        const std::size_t upper = std::size_t((top[2 * x] & 15) << 4 | (top[2 * x + 1] & 15));
        const std::size_t lower = std::size_t((bottom[2 * x] & 15) << 4 | (bottom[2 * x + 1] & 15));
        blue_row[x] = static_cast<std::uint8_t>((blue_pairs[upper] + blue_pairs[lower] + 2) >> 2);
        red_row[x] = static_cast<std::uint8_t>((red_pairs[upper] + red_pairs[lower] + 2) >> 2);
      }
    }
  }

  // The picture in `colours` from `pts` on, for `duration`, in the codec's time.
  void send(std::int64_t pts, std::int64_t duration) {
    AVFrame* out = format == VideoFormat::Gif ? colours : converted;
    out->pts = pts;
    next_duration = duration;
    check(avcodec_send_frame(video, out), "cannot encode the picture");
    drain(video, video_stream);
  }

  void send_whole_frames() {
    const int frame = samples->nb_samples;
    std::size_t at = 0;
    while (pending.size() - at >= std::size_t(frame)) {
      send_sound(pending.data() + at, frame);
      at += std::size_t(frame);
    }
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
  }

  // The GIF's held picture, standing until `end` (hundredths). A GIF's
  // picture stands at most 655.35 s: a longer one comes again after each
  // ten minutes, as a picture of no change.
  void send_held(std::int64_t end) {
    constexpr std::int64_t kLongestGifPicture = 60000;
    while (end - held_at > kLongestGifPicture) {
      send(held_at, kLongestGifPicture);
      held_at += kLongestGifPicture;
    }
    send(held_at, end - held_at);
  }

  void send_sound(const float* from, int count) {
    check(av_frame_make_writable(samples), "out of memory");
    samples->nb_samples = count;
    std::copy_n(from, count, reinterpret_cast<float*>(samples->data[0]));
    samples->pts = samples_sent;
    samples_sent += count;
    check(avcodec_send_frame(audio, samples), "cannot encode the sound");
    drain(audio, audio_stream);
  }
};

VideoEncoder::VideoEncoder(VideoFormat format, int fd, int width, int height) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.format = format;
  m.choice = choice_for(format);
  m.width = width;
  m.height = height;
  m.access.fd = fd;
  // The libraries say nothing on the terminal: what goes wrong comes back as an error.
  av_log_set_level(AV_LOG_QUIET);
  m.packet = av_packet_alloc();
  m.last_sound = av_packet_alloc();
  if (!m.packet || !m.last_sound) throw EncoderError("out of memory");
  m.check(avformat_alloc_output_context2(&m.muxer, nullptr, m.choice.muxer, nullptr), "no muxer");
  m.muxer->pb = open_access(&m.access, true);
  if (!m.muxer->pb) throw EncoderError("out of memory");
  m.muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
  m.muxer->opaque = &m.reopened;
  m.muxer->io_open = reopen_file;
  m.muxer->io_close2 = close_reopened;

  AVDictionary* video_options = nullptr;
  if (format == VideoFormat::Mp4) {
    // The game's screens stand still most of the time and change in hard
    // edges: a constant quality, at a speed that renders far faster than
    // the session played.
    av_dict_set(&video_options, "preset", "ultrafast", 0);
    av_dict_set(&video_options, "crf", "18", 0);
    // Ultrafast as it is: its arithmetic coding and in-between pictures would
    // make the file a sixth smaller, but cost an eighth more time, and a busy
    // session then renders at less than twenty times its pace on one core.
    // Each of x264's threads works on a picture of its own, and it takes one
    // and a half a core: 24 pictures in hand on 16 cores, 2.3 GB at scale 8.
    // Four are as fast at scale 1 (a session is mostly the game's replay)
    // and hold 650 MB at scale 8.
    av_dict_set(&video_options, "threads", "4", 0);
  } else if (format == VideoFormat::WebM) {
    av_dict_set(&video_options, "deadline", "realtime", 0);
    av_dict_set(&video_options, "cpu-used", "8", 0);
    av_dict_set(&video_options, "crf", "20", 0);
    av_dict_set(&video_options, "row-mt", "1", 0);
    // Each picture out as it comes in: libvpx would otherwise keep 25 of
    // them to look ahead on (700 MB at scale 8) and make pictures of its
    // own from them, which a screen that stands still has no use for.
    av_dict_set(&video_options, "lag-in-frames", "0", 0);
    av_dict_set(&video_options, "auto-alt-ref", "0", 0);
  }
  m.video = m.open_codec(
      m.choice.video,
      [&](AVCodecContext* c) {
        c->width = width;
        c->height = height;
        c->pix_fmt = m.choice.pixels;
        c->time_base = format == VideoFormat::Gif ? AVRational{1, 100} : AVRational{1, kFramesPerSecond};
        c->framerate = AVRational{kFramesPerSecond, 1};
        c->sample_aspect_ratio = AVRational{1, 1};
        if (format != VideoFormat::Gif) {
          // What swscale converts to: BT.601 in the studio range, said in the file.
          c->colorspace = AVCOL_SPC_SMPTE170M;
          c->color_primaries = AVCOL_PRI_SMPTE170M;
          c->color_trc = AVCOL_TRC_SMPTE170M;
          c->color_range = AVCOL_RANGE_MPEG;
          c->gop_size = 10 * kFramesPerSecond;
          c->bit_rate = 0;
        }
      },
      &video_options);
  m.video_stream = m.add_stream(m.video);

  if (m.choice.audio) {
    AVDictionary* audio_options = nullptr;
    // The speaker's square waves need no search for the best of codings.
    if (format == VideoFormat::Mp4) {
      av_dict_set(&audio_options, "aac_coder", "fast", 0);
      av_dict_set(&audio_options, "aac_pns", "0", 0);
      av_dict_set(&audio_options, "aac_tns", "0", 0);
    }
    m.audio = m.open_codec(
        m.choice.audio,
        [&](AVCodecContext* c) {
          c->sample_fmt = m.choice.samples;
          c->sample_rate = kSoundRate;
          av_channel_layout_default(&c->ch_layout, 1);
          c->bit_rate = format == VideoFormat::Mp4 ? 128000 : 96000;
          c->time_base = AVRational{1, kSoundRate};
        },
        &audio_options);
    m.audio_stream = m.add_stream(m.audio);
    m.samples = av_frame_alloc();
    if (!m.samples) throw EncoderError("out of memory");
    m.samples->format = m.audio->sample_fmt;
    m.samples->sample_rate = kSoundRate;
    m.check(av_channel_layout_copy(&m.samples->ch_layout, &m.audio->ch_layout), "out of memory");
    m.samples->nb_samples = m.audio->frame_size > 0 ? m.audio->frame_size : 1024;
    m.check(av_frame_get_buffer(m.samples, 0), "out of memory");
  }

  if (format == VideoFormat::Gif) {
    m.colours = av_frame_alloc();
    if (!m.colours) throw EncoderError("out of memory");
    m.colours->format = AV_PIX_FMT_PAL8;
    m.colours->width = width;
    m.colours->height = height;
    m.check(av_frame_get_buffer(m.colours, 0), "out of memory");
  } else {
    m.converted = av_frame_alloc();
    if (!m.converted) throw EncoderError("out of memory");
    m.converted->format = m.choice.pixels;
    m.converted->width = width;
    m.converted->height = height;
    m.check(av_frame_get_buffer(m.converted, 0), "out of memory");
    m.convert_palette();
  }

  AVDictionary* mux_options = nullptr;
  // The index first, so that a browser plays the file as it arrives.
  if (format == VideoFormat::Mp4) av_dict_set(&mux_options, "movflags", "+faststart", 0);
  const int r = avformat_write_header(m.muxer, &mux_options);
  av_dict_free(&mux_options);
  m.check(r, "cannot start the file");
  m.header_written = true;
}

VideoEncoder::~VideoEncoder() = default;

void VideoEncoder::picture(std::int64_t frame, std::span<const std::uint8_t> colours) {
  Impl& m = *impl_;
  if (m.format == VideoFormat::Gif) {
    // A GIF counts its time in hundredths, and browsers show a picture of
    // less than two as if it stood for ten: a picture stands at least two,
    // and the last of several changes within them is the one shown.
    const std::int64_t at = gif_time(frame);
    if (m.held && at < m.held_at + 2) {
      m.fill(colours);
      return;
    }
    if (m.held) m.send_held(at);
    m.check(av_frame_make_writable(m.colours), "out of memory");
    m.fill(colours);
    m.held = true;
    m.held_at = at;
    m.last_frame = frame;
    return;
  }
  m.check(av_frame_make_writable(m.converted), "out of memory");
  m.fill_planes(colours);
  m.send(frame, 1);
  m.last_frame = frame;
}

bool VideoEncoder::has_sound() const { return impl_->audio != nullptr; }

void VideoEncoder::sound(std::span<const float> samples) {
  Impl& m = *impl_;
  if (!m.audio) return;
  m.pending.insert(m.pending.end(), samples.begin(), samples.end());
  m.send_whole_frames();
}

void VideoEncoder::silence(std::int64_t count) {
  Impl& m = *impl_;
  if (!m.audio || count <= 0) return;
  const std::int64_t frame = m.samples->nb_samples;
  // The codec hears a few frames of silence on each side of the stretch it
  // does not hear, so that the packets around it and the copied one are
  // the codec's own silence, whatever it looks back or ahead on.
  constexpr std::int64_t kHeard = 4;
  const std::int64_t heard_before = (frame - std::int64_t(m.pending.size())) + kHeard * frame;
  const std::int64_t skipped = (count - heard_before - kHeard * frame) / frame * frame;
  // A short stretch, or one while the last is not yet in, is heard whole.
  if (skipped < 4 * frame || m.gap_length > 0) {
    m.pending.insert(m.pending.end(), std::size_t(count), 0.0f);
    m.send_whole_frames();
    return;
  }
  m.pending.insert(m.pending.end(), std::size_t(heard_before), 0.0f);
  m.send_whole_frames();
  m.gap_at = m.samples_sent - 2 * frame;
  m.gap_length = skipped;
  m.skipped += skipped;
  m.pending.insert(m.pending.end(), std::size_t(count - heard_before - skipped), 0.0f);
  m.send_whole_frames();
}

void VideoEncoder::finish(std::int64_t frames) {
  Impl& m = *impl_;
  if (m.format == VideoFormat::Gif) {
    if (m.held) {
      const std::int64_t end = std::max(gif_time(frames), m.held_at + 2);
      m.send_held(end);
      // The muxer would give the last picture the time of the one before it.
      m.check(av_opt_set_int(m.muxer, "final_delay", m.next_duration, AV_OPT_SEARCH_CHILDREN), "cannot end the file");
    }
  } else if (frames - 1 > m.last_frame && m.last_frame >= 0) {
    // The last picture once more at the end, so that it stands its whole time.
    m.send(frames - 1, 1);
  }
  m.check(avcodec_send_frame(m.video, nullptr), "cannot end the pictures");
  m.drain(m.video, m.video_stream);
  if (m.audio) {
    // The sound up to the end, its last frame filled out with silence where
    // the codec takes only whole ones.
    const std::int64_t owed =
        frames * kSamplesPerFrame - m.samples_sent - m.skipped - std::int64_t(m.pending.size());
    if (owed > 0) m.pending.insert(m.pending.end(), std::size_t(owed), 0.0f);
    m.send_whole_frames();
    if (!m.pending.empty()) {
      if (!(m.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
        m.pending.resize(std::size_t(m.samples->nb_samples), 0.0f);
      m.send_sound(m.pending.data(), int(m.pending.size()));
      m.pending.clear();
    }
    m.check(avcodec_send_frame(m.audio, nullptr), "cannot end the sound");
    m.drain(m.audio, m.audio_stream);
    // A stretch at the very end, after the codec's last packet.
    if (m.gap_length > 0) m.fill_gap(m.last_sound->pts - m.gap_offset + m.last_sound->duration);
  }
  m.trailer_written = true;
  m.check(av_write_trailer(m.muxer), "cannot end the file");
  avio_flush(m.muxer->pb);
  if (m.access.error) throw EncoderError(std::strerror(m.access.error), m.access.error);
}

}  // namespace vorn
