/*
 * Carries an input's tags, pictures, ReplayGain values and chunks over to a finished output and
 * words the messages about what stays behind. ReadSourceMetadata collects them into a
 * SourceMetadata before processing, ExtraTagsFor hands some tags to a muxer while the file is
 * made, and KeepMetadata does the rest on the finished file. It picks WriteTagged, WriteInfo or
 * WriteMuxed by the format's TagHome. They add what has no place to one shared list, lost, which
 * becomes a single warning at the end. ReplayGain is measured on the finished samples, so it
 * cannot be set earlier, and chunks are appended after every tag rewrite.
 */
#include "Metadata.h"

#include "HostError.h"
#include "Loudness.h"
#include "Remux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The three keys RecomputedGain writes; Recomputed must know the same set, or an old value would
// be copied beside the new one.
const char* const kTrackGain = "REPLAYGAIN_TRACK_GAIN";
const char* const kTrackPeak = "REPLAYGAIN_TRACK_PEAK";
const char* const kOpusTrackGain = "R128_TRACK_GAIN";

// The argument true asks TagLib for UTF-8; without it the bytes would be Latin-1.
std::string Utf8(const TagLib::String& text) {
    return text.to8Bit(true);
}

TagLib::String FromUtf8(const std::string& text) {
    return TagLib::String(text, TagLib::String::UTF8);
}

// libsndfile's name for a tag kind, as a person reads it.
std::string KindName(int kind) {
    // The names are used for the tags a stream cannot hold. A kind without a case still gets a
    // name: SF_STR_SOFTWARE, which is 3, reads "tag 3".
    switch (kind) {
    case SF_STR_TITLE:
        return "title";
    case SF_STR_COPYRIGHT:
        return "copyright";
    case SF_STR_ARTIST:
        return "artist";
    case SF_STR_COMMENT:
        return "comment";
    case SF_STR_DATE:
        return "date";
    case SF_STR_ALBUM:
        return "album";
    case SF_STR_LICENSE:
        return "license";
    case SF_STR_TRACKNUMBER:
        return "track number";
    case SF_STR_GENRE:
        return "genre";
    default:
        return "tag " + std::to_string(kind);
    }
}

// With a start position of 0, rfind can match only at the beginning, so the rest of the text is
// not searched.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The comparison is case-sensitive and relies on the upper-case names TagLib's property map gives.
bool IsReplayGain(const std::string& key) {
    return StartsWith(key, "REPLAYGAIN_") || StartsWith(key, "R128_");
}

// Album values need the whole album to measure, so they are dropped with a warning of their own
// and do not go into the lost list.
bool IsAlbumGain(const std::string& key) {
    return StartsWith(key, "REPLAYGAIN_ALBUM_") || key == "R128_ALBUM_GAIN";
}

// A key can be ReplayGain and yet neither this nor an album value, such as
// REPLAYGAIN_REFERENCE_LOUDNESS: WriteTagged copies such a key as it is, WriteMuxed and WriteInfo
// report it lost.
bool Recomputed(const std::string& key) {
    return key == kTrackGain || key == kTrackPeak || key == kOpusTrackGain;
}

// The file the input's metadata is read from: the input itself, or standard input
// where it is a regular file (a path of its own gives it an offset of its own). A pipe
// or device, also one named by a path (/dev/stdin, <(...)), is read once, by the audio
// reader: opening it again here would take its bytes from the audio.
std::string SourcePath(const std::string& input) {
    // An empty result means that no metadata is read from the file. stat follows symbolic links,
    // so a link to a regular file counts as one.
    struct stat st;
    if (input == "-")
        return fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) ? "/proc/self/fd/0" : "";
    return stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? input : "";
}

// How TagLib reads a file of container and encoding.
TagLibFile TagLibFileOf(int container, int encoding) {
    const AudioFormat* format = FormatByContainer(container, encoding);
    // Ogg holds other codecs TagLib has no class for.
    if (!format || (container == SF_FORMAT_OGG && encoding != format->encoding))
        return TagLibFile::None;
    return format->tagLib;
}

// The argument false skips TagLib's audio properties, which nothing here uses. The file does not
// own the stream: callers declare the stream first, so that it is destroyed after the file. None
// gives a null pointer, which callers must check.
std::unique_ptr<TagLib::File> OpenTagged(TagLib::IOStream* stream, TagLibFile kind) {
    auto* frames = TagLib::ID3v2::FrameFactory::instance();
    switch (kind) {
    case TagLibFile::Mpeg:
        return std::make_unique<TagLib::MPEG::File>(stream, frames, false);
    case TagLibFile::Flac:
        return std::make_unique<TagLib::FLAC::File>(stream, frames, false);
    case TagLibFile::Vorbis:
        return std::make_unique<TagLib::Ogg::Vorbis::File>(stream, false);
    case TagLibFile::Opus:
        return std::make_unique<TagLib::Ogg::Opus::File>(stream, false);
    case TagLibFile::Wav:
        return std::make_unique<TagLib::RIFF::WAV::File>(stream, false);
    case TagLibFile::Aiff:
        return std::make_unique<TagLib::RIFF::AIFF::File>(stream, false);
    case TagLibFile::Mp4:
        return std::make_unique<TagLib::MP4::File>(stream, false);
    case TagLibFile::WavPack:
        return std::make_unique<TagLib::WavPack::File>(stream, false);
    case TagLibFile::None:
        break;
    }
    return nullptr;
}

// The image bytes are copied into the picture's own vector, so the result outlives the TagLib file
// it came from.
CoverPicture FromFlac(const TagLib::FLAC::Picture& from) {
    CoverPicture picture;
    picture.type = static_cast<int>(from.type());
    picture.mime = Utf8(from.mimeType());
    picture.description = Utf8(from.description());
    TagLib::ByteVector data = from.data();
    picture.data.assign(data.begin(), data.end());
    picture.width = from.width();
    picture.height = from.height();
    picture.depth = from.colorDepth();
    picture.colors = from.numColors();
    return picture;
}

// An ID3v2 picture frame has no fields for size or colour depth, so width, height, depth and
// colors stay 0. A null tag counts as one without pictures.
void ReadId3v2Pictures(TagLib::ID3v2::Tag* tag, std::vector<CoverPicture>& pictures) {
    if (!tag)
        return;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        // TagLib can hold a frame with this ID as another class when it could not parse it as a
        // picture; such a frame is passed over.
        const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!apic)
            continue;
        CoverPicture picture;
        picture.type = static_cast<int>(apic->type());
        picture.mime = Utf8(apic->mimeType());
        picture.description = Utf8(apic->description());
        TagLib::ByteVector data = apic->picture();
        picture.data.assign(data.begin(), data.end());
        pictures.push_back(std::move(picture));
    }
}

// An MP4 file's covr atom: front covers, in JPEG, PNG, GIF or BMP.
void ReadCovers(TagLib::MP4::File* file, std::vector<CoverPicture>& pictures) {
    // A cover atom stores neither type nor description, so the picture keeps the default type 3,
    // front cover, and an empty description.
    if (!file->tag() || !file->tag()->contains("covr"))
        return;
    for (const TagLib::MP4::CoverArt& cover : file->tag()->item("covr").toCoverArtList()) {
        CoverPicture picture;
        switch (cover.format()) {
        case TagLib::MP4::CoverArt::PNG:
            picture.mime = "image/png";
            break;
        case TagLib::MP4::CoverArt::GIF:
            picture.mime = "image/gif";
            break;
        case TagLib::MP4::CoverArt::BMP:
            picture.mime = "image/bmp";
            break;
        default:
            picture.mime = "image/jpeg";
            break;
        }
        TagLib::ByteVector data = cover.data();
        picture.data.assign(data.begin(), data.end());
        pictures.push_back(std::move(picture));
    }
}

// Only the image bytes and their format survive here; type and description have no place in the
// atom. A MIME type other than the three tested, an empty one included, is labelled JPEG.
TagLib::MP4::CoverArt ToCover(const CoverPicture& picture) {
    TagLib::MP4::CoverArt::Format format =
        picture.mime == "image/png"   ? TagLib::MP4::CoverArt::PNG
        : picture.mime == "image/gif" ? TagLib::MP4::CoverArt::GIF
        : picture.mime == "image/bmp" ? TagLib::MP4::CoverArt::BMP
                                      : TagLib::MP4::CoverArt::JPEG;
    return {format,
            TagLib::ByteVector(picture.data.data(), static_cast<unsigned>(picture.data.size()))};
}

// The names of the picture types in an APE tag's "Cover Art (...)" items, by their ID3v2
// and FLAC number.
const char* const kApePictureTypes[] = {"Other",
                                        "Png Icon",
                                        "Icon",
                                        "Front",
                                        "Back",
                                        "Leaflet",
                                        "Media",
                                        "Lead Artist",
                                        "Artist",
                                        "Conductor",
                                        "Band",
                                        "Composer",
                                        "Lyricist",
                                        "Recording Location",
                                        "During Recording",
                                        "During Performance",
                                        "Movie Screen Capture",
                                        "Colored Fish",
                                        "Illustration",
                                        "Band Logotype",
                                        "Publisher Logotype"};

// The pictures of an APE tag: its "Cover Art (...)" binary items, a file name (or a
// description), a zero byte and the image's bytes.
void ReadApePictures(const TagLib::APE::Tag* tag, std::vector<CoverPicture>& pictures) {
    if (!tag)
        return;
    // The table index is the picture type itself, so the order of kApePictureTypes must not
    // change. Pictures come out by type, not in the order the tag holds them.
    for (size_t type = 0; type < std::size(kApePictureTypes); type++) {
        // TagLib keeps the item keys in upper case, so type 3 is looked up as "COVER ART (FRONT)".
        TagLib::String key = (TagLib::String("Cover Art (") + kApePictureTypes[type] + ")").upper();
        if (!tag->itemListMap().contains(key))
            continue;
        const TagLib::APE::Item& item = tag->itemListMap()[key];
        TagLib::ByteVector value = item.binaryData();
        // find gives -1 when there is no zero byte. Such an item has no boundary between text and
        // image and is skipped, as is one not marked binary.
        int zero = value.find('\0');
        if (item.type() != TagLib::APE::Item::Binary || zero < 0)
            continue;
        CoverPicture picture;
        picture.type = static_cast<int>(type);
        picture.description = std::string(value.data(), static_cast<size_t>(zero));
        // For the text "cover.jpg" the zero byte is at index 9, so the image starts at index 10.
        picture.data.assign(value.data() + zero + 1, value.data() + value.size());
        // The item stores no MIME type, so it is told from the first four bytes: the PNG signature
        // gives image/png, anything else is taken for JPEG. The size test comes first so that
        // std::equal does not read past a short image.
        bool png = picture.data.size() > 4 &&
                   std::equal(picture.data.begin(), picture.data.begin() + 4, "\x89PNG");
        picture.mime = png ? "image/png" : "image/jpeg";
        pictures.push_back(std::move(picture));
    }
}

// The concrete class decides where the pictures are. WAV and AIFF are asked whether the file
// really has an ID3v2 tag, since their accessors return a tag object even when it has none. Vorbis
// and Opus need no case of their own: both have a XiphComment as their tag, which the last branch
// tests. Any other file gives an empty list.
std::vector<CoverPicture> ReadPictures(TagLib::File* file) {
    std::vector<CoverPicture> pictures;
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        for (const TagLib::FLAC::Picture* picture : flac->pictureList())
            pictures.push_back(FromFlac(*picture));
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        ReadId3v2Pictures(mpeg->ID3v2Tag(), pictures);
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        ReadId3v2Pictures(wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr, pictures);
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        ReadId3v2Pictures(aiff->hasID3v2Tag() ? aiff->tag() : nullptr, pictures);
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        ReadCovers(mp4, pictures);
    } else if (auto* wavPack = dynamic_cast<TagLib::WavPack::File*>(file)) {
        ReadApePictures(wavPack->APETag(), pictures);
    } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag())) {
        for (const TagLib::FLAC::Picture* picture : xiph->pictureList())
            pictures.push_back(FromFlac(*picture));
    }
    return pictures;
}

// Returns a raw pointer because both addPicture calls in AddPictures take ownership of it; the
// caller must pass it on to one of them and not delete it.
TagLib::FLAC::Picture* ToFlac(const CoverPicture& from) {
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(static_cast<TagLib::FLAC::Picture::Type>(from.type));
    picture->setMimeType(FromUtf8(from.mime));
    picture->setDescription(FromUtf8(from.description));
    picture->setData(TagLib::ByteVector(from.data.data(), static_cast<unsigned>(from.data.size())));
    picture->setWidth(from.width);
    picture->setHeight(from.height);
    picture->setColorDepth(from.depth);
    picture->setNumColors(from.colors);
    return picture;
}

// An APE tag holds a picture as a binary item named for its type ("Cover Art (Front)"):
// its description (or a file name of its kind), a zero byte and the image's bytes; one
// picture of each type.
void AddApePictures(TagLib::APE::Tag* tag, const std::vector<CoverPicture>& pictures) {
    for (const CoverPicture& picture : pictures) {
        // A type outside 0 to 20 becomes 0, "Other", which keeps the index inside the table of 21
        // names.
        size_t type =
            picture.type >= 0 && picture.type < 21 ? static_cast<size_t>(picture.type) : 0;
        TagLib::String key = TagLib::String("Cover Art (") + kApePictureTypes[type] + ")";
        // This matches an item the tag already had as well as one added earlier in this loop, so
        // of two front covers the first is kept.
        if (tag->itemListMap().contains(key.upper()))
            continue;
        // Readers take the text for a file name and tell the image's kind by it.
        std::string name = picture.description;
        // The description is used as it is when there is one; only an empty one is replaced, so a
        // PNG without a description is stored as "cover.png".
        if (name.empty())
            name = picture.mime == "image/png"   ? "cover.png"
                   : picture.mime == "image/gif" ? "cover.gif"
                                                 : "cover.jpg";
        TagLib::ByteVector value(name.data(), static_cast<unsigned>(name.size()));
        value.append('\0');
        value.append(
            TagLib::ByteVector(picture.data.data(), static_cast<unsigned>(picture.data.size())));
        // The argument true marks the item as binary; as text it would be skipped by
        // ReadApePictures.
        tag->setItem(key, TagLib::APE::Item(key, value, true));
    }
}

// MP4 and WavPack take the whole list at once, since one atom holds all covers and an APE tag one
// picture of each type. The other formats get their pictures one by one, added to those already
// there. Nothing is on disk until Save.
void AddPictures(TagLib::File* file, const std::vector<CoverPicture>& pictures) {
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        TagLib::MP4::CoverArtList covers;
        for (const CoverPicture& picture : pictures)
            covers.append(ToCover(picture));
        // An empty list is not set, so a file without new covers keeps its atom as it is.
        if (!covers.isEmpty())
            mp4->tag()->setItem("covr", TagLib::MP4::Item(covers));
        return;
    }
    if (auto* wavPack = dynamic_cast<TagLib::WavPack::File*>(file)) {
        AddApePictures(wavPack->APETag(true), pictures);
        return;
    }
    for (const CoverPicture& picture : pictures) {
        if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
            flac->addPicture(ToFlac(picture));
        } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
            TagLib::ID3v2::Tag* tag = mpeg->ID3v2Tag(true);
            // The tag owns the frame once addFrame has taken it.
            auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
            // UTF-8 exists as a text encoding only from ID3v2.4 on; a 2.3 tag has to use UTF-16
            // for text beyond Latin-1.
            frame->setTextEncoding(tag->header()->majorVersion() >= 4 ? TagLib::String::UTF8
                                                                      : TagLib::String::UTF16);
            frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.type));
            frame->setMimeType(FromUtf8(picture.mime));
            frame->setDescription(FromUtf8(picture.description));
            frame->setPicture(TagLib::ByteVector(picture.data.data(),
                                                 static_cast<unsigned>(picture.data.size())));
            tag->addFrame(frame);
        } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag())) {
            xiph->addPicture(ToFlac(picture));
        }
    }
}

// Returns TagLib's success flag, which WriteTagged turns into an exception. An MP3 file needs its
// own call, because the plain save would choose the tag kinds and the version itself.
bool Save(TagLib::File* file) {
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        // The ID3v2 version libsndfile wrote, where it wrote one.
        TagLib::ID3v2::Version version =
            mpeg->hasID3v2Tag() && mpeg->ID3v2Tag()->header()->majorVersion() == 3
                ? TagLib::ID3v2::v3
                : TagLib::ID3v2::v4;
        // ID3v2 is written in any case, ID3v1 only where the file has it already. StripNone leaves
        // other tags in place, and DoNotDuplicate keeps TagLib from filling one tag from the
        // other.
        int tags =
            TagLib::MPEG::File::ID3v2 | (mpeg->hasID3v1Tag() ? TagLib::MPEG::File::ID3v1 : 0);
        return mpeg->save(tags, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
    }
    return file->save();
}

// One item stands alone, two become "a and b", three "a, b and c"; an empty list gives an empty
// text.
std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); i++)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// Keeps the order of first appearance, so the warnings name each thing once and in the order it
// was met.
void AddUnique(std::vector<std::string>& items, const std::string& item) {
    if (std::find(items.begin(), items.end(), item) == items.end())
        items.push_back(item);
}

std::string PictureCount(size_t count) {
    return "cover art (" + std::to_string(count) + (count == 1 ? " picture)" : " pictures)");
}

// The format must take exactly one double. snprintf cuts a longer text at 63 characters rather
// than overrunning the buffer.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Puts key with its values into properties unless it holds key already; true when it
// did.
bool AddMissing(TagLib::PropertyMap& properties, const std::string& key,
                const std::vector<std::string>& values) {
    // The property map compares keys without regard to case. A key already there keeps its values:
    // the new ones are not merged in, so what the output's writer stored wins.
    if (properties.contains(FromUtf8(key)))
        return false;
    TagLib::StringList list;
    for (const std::string& value : values)
        list.append(FromUtf8(value));
    properties.insert(FromUtf8(key), list);
    return true;
}

using TagValues = std::vector<std::pair<std::string, std::string>>;

// The ReplayGain values an output of source gets: where source has any, the track's
// measured anew on the finished file open on fd (R128_TRACK_GAIN too, where opus and
// source has it), with a note or, for silence, a warning in kept. Album values are
// named in albumGain and not kept, since one file cannot measure the album anew.
TagValues RecomputedGain(const SourceMetadata& source, int fd, const std::string& name, bool opus,
                         KeptMetadata& kept, std::vector<std::string>& albumGain) {
    bool replayGain = false, opusGain = false;
    for (const auto& entry : source.extra) {
        const std::string& key = entry.first;
        if (IsAlbumGain(key)) {
            AddUnique(albumGain, key);
            // An album value alone is enough for the track to be measured, so an input with only
            // album gain still gets track gain and peak.
            replayGain = true;
        } else if (Recomputed(key)) {
            replayGain = true;
            opusGain = opusGain || (opus && key == kOpusTrackGain);
        }
    }
    TagValues values;
    // Without any ReplayGain key in the input the function ends here, which saves decoding the
    // whole output.
    if (!replayGain)
        return values;
    if (!albumGain.empty())
        kept.warnings.push_back(name + ": " + Join(albumGain) + " not kept: " +
                                (albumGain.size() == 1 ? "it describes" : "they describe") +
                                " the whole album's old loudness, which one file cannot "
                                "measure anew; scan the album again");
    Loudness loudness = MeasureLoudness(fd, name);
    // Silence has a loudness of minus infinity, which would make the gain infinite. The empty
    // result means no track values at all, since the callers do not copy the old ones.
    if (!std::isfinite(loudness.lufs)) {
        kept.warnings.push_back(name + ": the output is silent: it has no ReplayGain, and "
                                       "the input's track values are not kept");
        return values;
    }
    // A loudness of -10.5 LUFS gives -18 + 10.5 = -7.5, stored as "-7.50 dB": a track louder than
    // the reference is turned down.
    double gain = kReplayGainReference - loudness.lufs;
    values.emplace_back(kTrackGain, Format("%.2f dB", gain));
    values.emplace_back(kTrackPeak, Format("%.6f", loudness.peak));
    if (opusGain) {
        // Opus stores this gain as a whole number of 1/256 dB in 16 signed bits, hence the factor
        // and the clamp. At -10.5 LUFS it is -23 + 10.5 = -12.5 dB, times 256 = -3200.
        double q78 =
            std::clamp(std::round((kOpusR128Reference - loudness.lufs) * 256), -32768.0, 32767.0);
        values.emplace_back(kOpusTrackGain, Format("%.0f", q78));
    }
    kept.notes.push_back("ReplayGain recomputed: track gain " + Format("%+.2f dB", gain) +
                         ", peak " + Format("%.6f", loudness.peak) + " (" +
                         Format("%.2f", loudness.lufs) + " LUFS, EBU R128 against -18 LUFS)");
    return values;
}

// Tags, recomputed ReplayGain values and pictures into an output TagLib writes.
void WriteTagged(const SourceMetadata& source, int fd, TagLibFile kind, const std::string& name,
                 KeptMetadata& kept, std::vector<std::string>& lost) {
    // Opening the descriptor's /proc entry gives TagLib a file offset of its own and works without
    // knowing the output's path. The argument false asks for write access.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    TagLib::FileStream stream(path.c_str(), false);
    std::unique_ptr<TagLib::File> file = stream.isOpen() ? OpenTagged(&stream, kind) : nullptr;
    // Failing to open stops the run here, unlike in WriteInfo, which reports the tags as lost.
    if (!file || !file->isValid())
        throw HostError(name + ": cannot open the finished output to add its tags");
    // setProperties replaces the whole set, so it has to start from the tags the file already has,
    // or those the writer put in would vanish.
    TagLib::PropertyMap properties = file->properties();
    for (const auto& [key, values] : source.extra)
        if (!IsAlbumGain(key) && !Recomputed(key))
            AddMissing(properties, key, values);
    std::vector<std::string> albumGain;
    // replace, not AddMissing: a measured value must win over one the file already holds. The
    // argument true permits R128_TRACK_GAIN, which is still written only where the source had it.
    for (const auto& [key, value] : RecomputedGain(source, fd, name, true, kept, albumGain))
        properties.replace(FromUtf8(key), TagLib::StringList(FromUtf8(value)));
    for (const std::string& key : albumGain)
        properties.erase(FromUtf8(key));
    // What comes back are the properties this tag format cannot hold.
    TagLib::PropertyMap refused = file->setProperties(properties);
    auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file.get());
    for (const auto& entry : refused) {
        // An MP4 file keeps any other tag as iTunes does ReplayGain values: a free-form
        // atom of its name.
        if (mp4 && mp4->tag()) {
            mp4->tag()->setItem("----:com.apple.iTunes:" + entry.first,
                                TagLib::MP4::Item(entry.second));
            continue;
        }
        AddUnique(lost, Utf8(entry.first));
    }
    AddPictures(file.get(), source.pictures);
    // Text and pictures have only been changed in memory up to here, so one save writes them
    // together.
    if (!Save(file.get()))
        throw HostError(name + ": cannot write its tags and cover art");
}

// ReplayGain values and pictures into a Matroska or WebM output, whose writer put the
// other tags in as it made the file (ExtraTagsFor); WebM has no place for pictures. The
// other containers libavformat writes the tags of (WMA, TTA, AVI) keep neither.
void WriteMuxed(const SourceMetadata& source, int fd, const OutputPlan& plan,
                const std::string& name, KeptMetadata& kept, std::vector<std::string>& lost) {
    // These files got their other tags from the muxer, so only what ExtraTagsFor held back and the
    // pictures are left to report.
    if (plan.muxer != "matroska" && plan.muxer != "webm") {
        for (const auto& entry : source.extra)
            if (IsReplayGain(entry.first))
                AddUnique(lost, entry.first);
        if (!source.pictures.empty())
            lost.push_back(PictureCount(source.pictures.size()));
        return;
    }
    std::vector<std::string> albumGain;
    // With false no R128_TRACK_GAIN is written, but one in the source still causes the ordinary
    // track gain and peak to be measured.
    TagValues gain = RecomputedGain(source, fd, name, false, kept, albumGain);
    // ReplayGain keys that are neither album nor recomputed values: the muxer was not given them
    // and nothing adds them here, so they are named as lost. Album keys already have their own
    // warning.
    for (const auto& entry : source.extra)
        if (IsReplayGain(entry.first) && !IsAlbumGain(entry.first) && !Recomputed(entry.first))
            AddUnique(lost, entry.first);
    std::vector<AttachedPicture> pictures;
    if (plan.muxer == "matroska") {
        // The image is passed as a pointer and a length into source, which must stay unchanged
        // until RewriteMatroska returns.
        for (const CoverPicture& picture : source.pictures)
            pictures.push_back({reinterpret_cast<const uint8_t*>(picture.data.data()),
                                picture.data.size(), picture.mime, ""});
    } else if (!source.pictures.empty()) {
        lost.push_back(PictureCount(source.pictures.size()));
    }
    // With nothing to add the file is left alone, which spares a rewrite.
    if (!gain.empty() || !pictures.empty())
        RewriteMatroska(fd, plan.muxer, name, gain, pictures);
}

// Tags into a WAV output's INFO list, which libsndfile wrote with the tags it knows.
// ReplayGain values and pictures have no place there; neither has anything in a file
// with an RF64 header.
void WriteInfo(const SourceMetadata& source, int fd, const std::string& name,
               std::vector<std::string>& lost) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    TagLib::FileStream stream(path.c_str(), false);
    std::unique_ptr<TagLib::RIFF::WAV::File> wav;
    if (stream.isOpen())
        wav = std::make_unique<TagLib::RIFF::WAV::File>(&stream, false);
    // A file TagLib cannot read as WAV is no error here: every extra tag then goes into lost and
    // the file stays as it is.
    bool usable = wav && wav->isValid();
    TagLib::PropertyMap properties;
    if (usable)
        properties = wav->InfoTag()->properties();
    bool added = false;
    for (const auto& [key, values] : source.extra) {
        if (!usable || IsReplayGain(key)) {
            AddUnique(lost, key);
            continue;
        }
        // AddMissing has to stand before the ||; the other way round it would not run again once
        // one tag had been added.
        added = AddMissing(properties, key, values) || added;
    }
    if (!source.pictures.empty())
        lost.push_back(PictureCount(source.pictures.size()));
    // added can be true only where usable was, so wav is not null below. With no new tag the file
    // is not saved.
    if (!added)
        return;
    TagLib::PropertyMap refused = wav->InfoTag()->setProperties(properties);
    for (const auto& entry : refused)
        AddUnique(lost, Utf8(entry.first));
    // Only the INFO list is written; StripNone leaves an ID3v2 chunk that is already there.
    if (!wav->save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripNone))
        throw HostError(name + ": cannot write its tags");
}

} // namespace

// ReplayGain keys are held back because their values can be measured only on the finished file;
// WriteMuxed deals with them afterwards. A plan without a format, or with another tag home, gives
// an empty list.
ExtraTags ExtraTagsFor(const SourceMetadata& source, const OutputPlan& plan) {
    ExtraTags tags;
    if (plan.format && plan.format->tags == TagHome::Muxer)
        for (const auto& entry : source.extra)
            if (!IsReplayGain(entry.first))
                tags.push_back(entry);
    return tags;
}

SourceMetadata ReadSourceMetadata(const std::string& input, int container, int encoding,
                                  const Tags& tags, TagLibFile tagLib) {
    SourceMetadata source;
    source.container = container;
    source.tags = tags;
    std::string path = SourcePath(input);
    // Container and text tags are already set, so KeepMetadata can still name those for a piped
    // input.
    if (path.empty())
        return source;
    // Chunks are read through a separate descriptor, before and apart from TagLib, so they are
    // kept even when TagLib cannot read the file. If the open fails, there are simply none.
    if (FamilyOf(container) != ChunkFamily::None) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            source.chunks = ReadKeptChunks(fd);
            close(fd);
        }
    }
    TagLib::FileStream stream(path.c_str(), true);
    std::unique_ptr<TagLib::File> file =
        stream.isOpen()
            ? OpenTagged(&stream, container == 0 ? tagLib : TagLibFileOf(container, encoding))
            : nullptr;
    // Returns what has been gathered so far, chunks included.
    if (!file || !file->isValid())
        return source;
    TagLib::PropertyMap properties = file->properties();
    for (const auto& [key, values] : properties) {
        std::string name = Utf8(key);
        // The software that wrote the input is not the one that writes the copy.
        if (name == "ENCODER" || name == "ENCODING")
            continue;
        // A tag libsndfile copies itself.
        int sndfile = KindOfVorbisName(name);
        // Knowing the name is not enough: the tag is skipped only when libsndfile really reported
        // that kind. A title it did not deliver goes into extra and is kept that way.
        if (sndfile != 0 && std::any_of(tags.begin(), tags.end(),
                                        [&](const auto& tag) { return tag.first == sndfile; }))
            continue;
        // A key may have several values, such as two artists; all are kept, in order.
        std::vector<std::string> texts;
        for (const TagLib::String& value : values)
            texts.push_back(Utf8(value));
        source.extra.emplace_back(name, std::move(texts));
    }
    source.pictures = ReadPictures(file.get());
    return source;
}

KeptMetadata KeepMetadata(const SourceMetadata& source, int fd, const OutputPlan& plan,
                          const std::string& name) {
    KeptMetadata kept;
    std::vector<std::string> lost;
    // A stream is already written and held no text tags, so those libsndfile would have copied
    // into a file are named as lost too.
    if (fd < 0)
        for (const auto& tag : source.tags)
            AddUnique(lost, KindName(tag.first));
    // Chunks are left out on purpose: they do not depend on the tag home and are handled below.
    bool anything = !source.extra.empty() || !source.pictures.empty();
    TagHome home = plan.format ? plan.format->tags : TagHome::None;
    if (fd >= 0 && anything && home == TagHome::TagLib) {
        WriteTagged(source, fd, plan.format->tagLib, name, kept, lost);
    } else if (fd >= 0 && anything && home == TagHome::InfoList) {
        WriteInfo(source, fd, name, lost);
    } else if (fd >= 0 && anything && home == TagHome::Muxer) {
        WriteMuxed(source, fd, plan, name, kept, lost);
    } else if (anything) {
        // Reached for a stream and for a format with no home for tags: everything is reported and
        // nothing is written.
        for (const auto& entry : source.extra)
            AddUnique(lost, entry.first);
        if (!source.pictures.empty())
            lost.push_back(PictureCount(source.pictures.size()));
    }
    // Last, after TagLib's rewrite: the chunks go at the end of the file.
    if (!source.chunks.empty()) {
        // Chunks make sense only in a container of the same family. The tests run from left to
        // right, so AppendChunks is called only with a valid descriptor and matching families;
        // where it returns false, all chunks are named as lost.
        ChunkFamily family = FamilyOf(plan.container);
        if (fd < 0 || family == ChunkFamily::None || family != FamilyOf(source.container) ||
            !AppendChunks(fd, source.chunks, name))
            for (const Chunk& chunk : source.chunks)
                AddUnique(lost, ChunkDescription(chunk));
    }
    // All losses make one sentence; lost items MOOD and one picture end it with "has no place for
    // MOOD and cover art (1 picture); not kept".
    if (!lost.empty())
        kept.warnings.push_back(
            name + ": " +
            (fd < 0 ? std::string("a WAV stream written as it comes")
                    : std::string(plan.format ? plan.format->article : "this container")) +
            " has no place for " + Join(lost) + "; not kept");
    return kept;
}
