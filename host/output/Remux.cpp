/*
 * Passes a finished file through libavformat's demuxer and muxer, packets undecoded, to give it
 * new global tags and attachments. RewriteMatroska drives this in a fixed order: open the file by
 * its descriptor, set up streams, pictures, chapters and tags on a new context, write the header,
 * copy the packets, write the trailer, then overwrite the original bytes. The result grows in a
 * scratch file, so the original stays unchanged until the new one is complete. Helpers that fill a
 * context report failure as false or nullptr, which RewriteMatroska turns into HostError.
 */
#include "Remux.h"

#include "FdSink.h"
#include "HostError.h"
#include "ScratchFile.h"
#include "Signals.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

struct PictureType {
    AVCodecID codec;
    const char* mime;
    const char* extension;
};
// Searched both ways: AddAttachment finds codec and extension by MIME type, PictureOfStream finds
// the MIME type by codec.
constexpr PictureType kPictureTypes[] = {{AV_CODEC_ID_MJPEG, "image/jpeg", ".jpg"},
                                         {AV_CODEC_ID_PNG, "image/png", ".png"},
                                         {AV_CODEC_ID_GIF, "image/gif", ".gif"},
                                         {AV_CODEC_ID_BMP, "image/bmp", ".bmp"},
                                         {AV_CODEC_ID_WEBP, "image/webp", ".webp"}};

struct CloseInput {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// Freeing an output context does not close its pb, so that goes first. avio_closep accepts a pb
// that is already null, as it is after a successful run.
struct FreeOutput {
    void operator()(AVFormatContext* context) const {
        avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct FreePacket {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
// unique_ptr needs a pointer, so the descriptor number lives on the heap and is deleted after the
// close.
struct CloseFd {
    void operator()(const int* fd) const {
        close(*fd);
        delete fd;
    }
};

// Copies all of from (from its start) over to, which is cut to that length.
void CopyBack(int from, int to, const std::string& name) {
    // Emptied first, so that no old bytes remain behind a shorter new file. From here on a failure
    // leaves the file incomplete.
    if (ftruncate(to, 0) != 0)
        throw HostError(name + ": cannot write its tags: " + WriteFailureText(errno, to));
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    off_t at = 0;
    for (;;) {
        // Explicit offsets leave both descriptors' file positions alone. 150000 bytes arrive as
        // 65536, 65536 and 18928, then 0 ends the loop.
        ssize_t got = pread(from, buffer.get(), 1 << 16, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostError(name +
                            ": cannot read back the file with its tags: " + std::strerror(errno));
        if (got == 0)
            return;
        for (ssize_t done = 0; done < got;) {
            ssize_t put =
                pwrite(to, buffer.get() + done, static_cast<size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno, so EIO stands in for it; retrying instead could
            // loop forever.
            if (put <= 0)
                throw HostError(name + ": cannot write its tags: " +
                                WriteFailureText(put < 0 ? errno : EIO, to));
            done += put;
        }
        at += got;
    }
}

} // namespace

bool HoldsAttachments(const AVFormatContext* output) {
    return std::strcmp(output->oformat->name, "matroska") == 0;
}

bool AddAttachment(AVFormatContext* output, const AttachedPicture& picture) {
    // The match is exact: "image/jpg" finds no entry, so it becomes AV_CODEC_ID_BIN_DATA and its
    // default name is plain "cover", while its MIME type is still stored as given.
    const PictureType* type = nullptr;
    for (const PictureType& known : kPictureTypes)
        if (picture.mime == known.mime)
            type = &known;
    AVStream* stream = avformat_new_stream(output, nullptr);
    // extradata_size is an int, so the size with its padding must fit one. A stream already added
    // stays with output on failure and is freed with it.
    if (!stream || picture.size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return false;
    AVCodecParameters* codec = stream->codecpar;
    codec->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    codec->codec_id = type ? type->codec : AV_CODEC_ID_BIN_DATA;
    // An attachment has no packets: the muxer takes its bytes from extradata, which libavcodec
    // requires to end in zeroed padding. The padding is not counted in extradata_size.
    codec->extradata =
        static_cast<uint8_t*>(av_mallocz(picture.size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!codec->extradata)
        return false;
    if (picture.size > 0)
        std::memcpy(codec->extradata, picture.data, picture.size);
    codec->extradata_size = static_cast<int>(picture.size);
    std::string fileName = picture.fileName;
    if (fileName.empty())
        fileName = std::string("cover") + (type ? type->extension : "");
    std::string mime = picture.mime.empty() ? "application/octet-stream" : picture.mime;
    return av_dict_set(&stream->metadata, "filename", fileName.c_str(), 0) >= 0 &&
           av_dict_set(&stream->metadata, "mimetype", mime.c_str(), 0) >= 0;
}

// The result borrows the stream's bytes, so it must not outlive the stream's context.
AttachedPicture PictureOfStream(const AVStream* stream) {
    AttachedPicture picture;
    picture.data = stream->attached_pic.data;
    picture.size =
        stream->attached_pic.size > 0 ? static_cast<size_t>(stream->attached_pic.size) : 0;
    if (const AVDictionaryEntry* mime = av_dict_get(stream->metadata, "mimetype", nullptr, 0))
        picture.mime = mime->value;
    // A mimetype tag wins over the codec. With neither known, mime stays empty and AddAttachment
    // writes "application/octet-stream".
    for (const PictureType& known : kPictureTypes)
        if (picture.mime.empty() && stream->codecpar->codec_id == known.codec)
            picture.mime = known.mime;
    if (const AVDictionaryEntry* file = av_dict_get(stream->metadata, "filename", nullptr, 0))
        picture.fileName = file->value;
    return picture;
}

AVStream* CopyStream(AVFormatContext* output, const AVStream* from) {
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, from->codecpar) < 0 ||
        av_dict_copy(&stream->metadata, from->metadata, 0) < 0)
        return nullptr;
    // A tag from the source container may be invalid in the new one; 0 lets the muxer choose.
    stream->codecpar->codec_tag = 0;
    // Only a hint: writing the header may change it, so packets are rescaled later.
    stream->time_base = from->time_base;
    stream->disposition = from->disposition;
    stream->avg_frame_rate = from->avg_frame_rate;
    stream->r_frame_rate = from->r_frame_rate;
    stream->sample_aspect_ratio = from->sample_aspect_ratio;
    return stream;
}

bool CopyChapters(const AVFormatContext* from, AVFormatContext* to) {
    if (from->nb_chapters == 0)
        return true;
    // The array replaces whatever to holds, so to must not have chapters yet.
    to->chapters = static_cast<AVChapter**>(av_calloc(from->nb_chapters, sizeof(AVChapter*)));
    if (!to->chapters)
        return false;
    for (unsigned i = 0; i < from->nb_chapters; i++) {
        const AVChapter* chapter = from->chapters[i];
        auto* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!copy)
            return false;
        // Counted as soon as it is allocated, so that freeing to also frees a chapter whose tags
        // failed to copy.
        to->chapters[to->nb_chapters++] = copy;
        copy->id = chapter->id;
        copy->time_base = chapter->time_base;
        copy->start = chapter->start;
        copy->end = chapter->end;
        if (av_dict_copy(&copy->metadata, chapter->metadata, 0) < 0)
            return false;
    }
    return true;
}

void RewriteMatroska(int fd, const std::string& muxer, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& tags,
                     const std::vector<AttachedPicture>& pictures) {
    const std::string cannot = name + ": cannot add its tags";
    // The file eqhost has just written, under its own descriptor's path: only the file
    // protocol, so nothing in it is followed.
    AVFormatContext* opened = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    int status = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    std::unique_ptr<AVFormatContext, CloseInput> in(opened);
    if (status < 0 || avformat_find_stream_info(in.get(), nullptr) < 0)
        throw HostError(cannot + ": it does not read back");

    int scratchFd = OpenScratchFile();
    if (scratchFd < 0)
        throw HostError(cannot + ": no scratch file: " + std::strerror(errno));
    std::unique_ptr<int, CloseFd> scratch(new int(scratchFd));
    AVFormatContext* made = nullptr;
    if (avformat_alloc_output_context2(&made, nullptr, muxer.c_str(), nullptr) < 0)
        throw HostError(cannot + ": no " + muxer + " muxer");
    std::unique_ptr<AVFormatContext, FreeOutput> out(made);
    std::string scratchPath = "/proc/self/fd/" + std::to_string(scratchFd);
    if (avio_open(&out->pb, scratchPath.c_str(), AVIO_FLAG_WRITE) < 0)
        throw HostError(cannot + ": the scratch file does not open");

    // Maps input to output stream numbers, -1 for streams whose packets are dropped. With a cover
    // at 0 and audio at 1, Matroska gives {-1, 1}, as the attachment takes output stream 0; WebM
    // gives {-1, 0}.
    std::vector<int> streamMap(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; i++) {
        const AVStream* from = in->streams[i];
        if (from->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            if (HoldsAttachments(out.get()) && !AddAttachment(out.get(), PictureOfStream(from)))
                throw HostError(cannot + ": out of memory");
            continue;
        }
        AVStream* stream = CopyStream(out.get(), from);
        if (!stream)
            throw HostError(cannot + ": out of memory");
        streamMap[i] = stream->index;
    }
    for (const AttachedPicture& picture : pictures)
        if (!AddAttachment(out.get(), picture))
            throw HostError(cannot + ": out of memory");
    if (av_dict_copy(&out->metadata, in->metadata, 0) < 0 || !CopyChapters(in.get(), out.get()))
        throw HostError(cannot + ": out of memory");
    // Set after the file's own tags are copied, so that a new value replaces an old one of the
    // same key.
    for (const auto& [key, value] : tags)
        if (av_dict_set(&out->metadata, key.c_str(), value.c_str(), 0) < 0)
            throw HostError(cannot + ": out of memory");

    status = avformat_write_header(out.get(), nullptr);
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    if (status < 0 || !packet)
        throw HostError(cannot + ": cannot write a new header");
    // A video's copy takes a while: a signal ends it, as it ends the processing.
    while ((status = av_read_frame(in.get(), packet.get())) >= 0) {
        ThrowIfInterrupted();
        // A stream that first appears while reading has no map entry and is dropped too.
        int to = packet->stream_index < static_cast<int>(streamMap.size())
                     ? streamMap[static_cast<size_t>(packet->stream_index)]
                     : -1;
        if (to < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        // The muxer's time base is final once the header is written. A timestamp of 48000 in
        // 1/48000 units becomes 1000 in 1/1000.
        av_packet_rescale_ts(packet.get(), in->streams[packet->stream_index]->time_base,
                             out->streams[to]->time_base);
        packet->stream_index = to;
        // The byte position belonged to the old file.
        packet->pos = -1;
        // This call takes over the packet's data and leaves it blank, so only the skipped packets
        // above need an unref.
        if (av_interleaved_write_frame(out.get(), packet.get()) < 0)
            throw HostError(cannot + ": the scratch file did not take it");
    }
    // Any other end is a read error, and the shortened copy must not replace the file.
    if (status != AVERROR_EOF)
        throw HostError(cannot + ": it does not read back");
    // Closing flushes libavformat's buffer; CopyBack reads through scratchFd and would otherwise
    // miss the last bytes.
    if (av_write_trailer(out.get()) < 0 || avio_closep(&out->pb) < 0)
        throw HostError(cannot + ": the scratch file did not take it");
    CopyBack(scratchFd, fd, name);
}
