// Streams copied from one file into another as they are, and what a Matroska file
// keeps that its muxer only takes before the first packet: pictures, which it holds as
// attachments, and tags, written in the header. The ReplayGain values of a Matroska or
// WebM output are measured on the finished file, so they go in by copying that file's
// packets into a new one with the tags added.
#ifndef EQHOST_REMUX_H
#define EQHOST_REMUX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AVFormatContext;
struct AVStream;

// A picture to attach: its bytes, MIME type and file name in the attachment list.
struct AttachedPicture {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::string mime;
    std::string fileName;
};

// Whether output, a muxer about to write its header, holds attachments (Matroska does,
// WebM does not).
bool HoldsAttachments(const AVFormatContext* output);

// Adds picture to output as an attachment stream; false when libavformat is out of
// memory. A picture without a file name gets "cover" and the extension of its type.
bool AddAttachment(AVFormatContext* output, const AttachedPicture& picture);

// The picture of a demuxed stream that libavformat shows as a cover (an attachment of
// a Matroska input, the covr atom of an M4A one): its bytes, type and file name.
AttachedPicture PictureOfStream(const AVStream* stream);

// A new stream of output with from's codec parameters, timing, disposition and tags,
// for from's packets as they are; nullptr when libavformat is out of memory.
AVStream* CopyStream(AVFormatContext* output, const AVStream* from);

// Copies from's chapters, with their tags, into to, an output before its header;
// false when libavformat is out of memory.
bool CopyChapters(const AVFormatContext* from, AVFormatContext* to);

// Rewrites the finished Matroska or WebM file open on fd (which stays open) through
// libavformat's muxer of that name, with tags set among its global tags and pictures
// added as attachments: every stream, chapter and tag is copied as it is. Throws
// HostError naming name.
void RewriteMatroska(int fd, const std::string& muxer, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& tags,
                     const std::vector<AttachedPicture>& pictures);

#endif
