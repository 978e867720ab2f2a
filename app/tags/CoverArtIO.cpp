/*
 * Reads the cover picture from an open audio file and stores a new one in it. KindOf maps the
 * file's extension to a number, and the switches in Read and Write use that number to pick the
 * container's TagLib class. Read fetches the encoded bytes and passes them through
 * BitmapFromBytes, so data that does not decode counts as no cover. Write loads the image from the
 * source's stream, settles its MIME type and changes the tag objects held by the TagFile, whose
 * Save puts them on disk. The Ogg case wraps the image in a FLAC picture block and Base64 text.
 */
#include "tags/CoverArtIO.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "formats/OutputPresets.h"
#include "tags/Base64.h"

namespace {

// The numbers in CoverContainerKinds must match the case labels in both Read and Write; -1 lands
// in their default branch. The lookup relies on TagFile::Open having upper-cased the extension.
int KindOf(const TagFile& file)
{
    auto it = CoverContainerKinds.find(file.Extension());
    return it == CoverContainerKinds.end() ? -1 : it->second;
}

std::unique_ptr<CoverPicture> FromVector(const TagLib::ByteVector& v)
{
    if (v.isEmpty()) return nullptr;
    return BitmapFromBytes(reinterpret_cast<const uint8_t*>(v.data()), v.size());
}

TagLib::ByteVector FirstApic(TagLib::ID3v2::Tag* tag)
{
    if (!tag) return {};
    const auto& map = tag->frameListMap();
    auto it = map.find("APIC");
    if (it == map.end() || it->second.isEmpty()) return {};
    // A frame filed under this id need not be of the picture class; the cast then gives null and
    // the result is empty, which FromVector reports as no cover.
    auto* frame = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(it->second.front());
    return frame ? frame->picture() : TagLib::ByteVector();
}

void ReplaceApic(TagLib::ID3v2::Tag* tag, const TagLib::String& mime, const TagLib::ByteVector& bytes)
{
    if (!tag) return;
    // Old pictures go before the new one is added, as this call removes every APIC frame. It also
    // leaves the new frame as the first, the one FirstApic returns.
    tag->removeFrames("APIC");
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame();
    frame->setMimeType(mime);
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(bytes);
    tag->addFrame(frame);  // the tag owns the frame
}

// The lengths in a picture block are stored with the most significant byte first, which is what
// true selects.
uint32_t Be32(const TagLib::ByteVector& v, unsigned offset) { return v.toUInt(offset, true); }

}  // namespace

TagLib::String CoverMimeType(const TagLib::String& extension)
{
    // The comparison includes the dot, so "png" without it falls through to the JPEG default.
    const TagLib::String e = extension.upper();
    if (e == ".PNG") return "image/png";
    if (e == ".JPG" || e == ".JPEG") return "image/jpeg";
    if (e == ".BMP") return "image/bmp";
    if (e == ".GIF") return "image/gif";
    if (e == ".TIF" || e == ".TIFF") return "image/tiff";
    return "image/jpeg";
}

TagLib::String SniffMimeType(const TagLib::ByteVector& b)
{
    if (b.startsWith(TagLib::ByteVector("\x89PNG", 4))) return "image/png";
    if (b.startsWith(TagLib::ByteVector("\xFF\xD8\xFF", 3))) return "image/jpeg";
    if (b.startsWith("GIF8")) return "image/gif";
    if (b.startsWith("BM")) return "image/bmp";
    // The two TIFF byte orders begin differently. The big-endian mark has a zero byte after MM,
    // where a plain string literal would end, so just the two letters are compared.
    if (b.startsWith("II*") || b.startsWith("MM")) return "image/tiff";
    return TagLib::String();
}

TagLib::ByteVector ReadAllBytes(TagLib::IOStream* stream)
{
    if (!stream) return {};
    const long length = stream->length();
    // Reading begins at the stream's current position, so the caller has to hand it over at its
    // start. The seek afterwards puts it back there, which lets the same source be written to
    // another file.
    TagLib::ByteVector bytes = length > 0 ? stream->readBlock(static_cast<unsigned long>(length)) : TagLib::ByteVector();
    stream->seek(0);
    return bytes;
}

std::unique_ptr<CoverPicture> BitmapFromBytes(const uint8_t* bytes, std::size_t count)
{
    if (!bytes || count == 0) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (!loader) return nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes, count, nullptr);
    // close stands before ok so that it runs even when the write failed. It also reports data that
    // ended too early, so both results have to be true.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    std::unique_ptr<CoverPicture> picture;
    // The loader owns the pixbuf; its size has to be read before the loader is released below.
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) {
        picture = std::make_unique<CoverPicture>();
        // The picture keeps the encoded bytes as they came; decoding serves to prove them readable
        // and to find the size.
        picture->bytes.assign(bytes, bytes + count);
        picture->width = gdk_pixbuf_get_width(pixbuf);
        picture->height = gdk_pixbuf_get_height(pixbuf);
    }
    g_object_unref(loader);
    return picture;
}

// For "image/png" and an empty description, the MIME text starts at 8, the description length is
// at 17, the four numbers at 21, the data length at 37 and the data at 41. The output is assigned
// only on success, and bytes after the data are ignored.
bool ParsePictureBlock(const TagLib::ByteVector& block, TagLib::ByteVector& data)
{
    // type, MIME length + MIME, description length + description, four numbers, data
    // length + data: every length is checked against what is left.
    const unsigned size = block.size();
    unsigned at = 4;
    if (size < at + 4) return false;
    const uint32_t mimeLength = Be32(block, at);
    at += 4;
    // Comparing with size - at avoids the overflow that at + mimeLength could have with a huge
    // stated length. The subtraction cannot wrap, because each step has first checked that at
    // stays within size.
    if (mimeLength > size - at) return false;
    at += mimeLength;
    if (size - at < 4) return false;
    const uint32_t descriptionLength = Be32(block, at);
    at += 4;
    if (descriptionLength > size - at) return false;
    at += descriptionLength;
    // Twenty bytes cover the four numbers skipped next (width, height, depth, colour count) and
    // the data length.
    if (size - at < 20) return false;
    at += 16;
    const uint32_t dataLength = Be32(block, at);
    at += 4;
    if (dataLength > size - at) return false;
    data = block.mid(at, dataLength);
    return true;
}

// Writes the fields in the order ParsePictureBlock reads them. The leading 3 is the front cover
// type, the first 0 an empty description and the second 0 the colour count of a picture without a
// palette.
TagLib::ByteVector BuildPictureBlock(const TagLib::String& mime, uint32_t width, uint32_t height, uint32_t depth,
                                     const TagLib::ByteVector& data)
{
    const TagLib::ByteVector mimeBytes = mime.data(TagLib::String::Latin1);
    TagLib::ByteVector block;
    block.append(TagLib::ByteVector::fromUInt(3, true));
    // The length is taken from the Latin-1 bytes, because it must count what is appended next.
    block.append(TagLib::ByteVector::fromUInt(mimeBytes.size(), true));
    block.append(mimeBytes);
    block.append(TagLib::ByteVector::fromUInt(0, true));
    block.append(TagLib::ByteVector::fromUInt(width, true));
    block.append(TagLib::ByteVector::fromUInt(height, true));
    block.append(TagLib::ByteVector::fromUInt(depth, true));
    block.append(TagLib::ByteVector::fromUInt(0, true));
    block.append(TagLib::ByteVector::fromUInt(data.size(), true));
    block.append(data);
    return block;
}

std::unique_ptr<CoverPicture> CoverArtIO::Read(const TagFile& file)
{
    TagLib::FileRef* ref = file.Reference();
    if (!ref || ref->isNull()) return nullptr;
    TagLib::File* base = ref->file();
    // The extension picks the case, but the cast decides whether TagLib really opened that kind of
    // file; a mismatch gives null.
    switch (KindOf(file)) {
    case 0: {
        auto* f = dynamic_cast<TagLib::MPEG::File*>(base);
        // With true, TagLib creates an ID3v2 tag in memory when the file has none; such a tag has
        // no APIC frame and gives null.
        return f && f->isValid() ? FromVector(FirstApic(f->ID3v2Tag(true))) : nullptr;
    }
    case 1: {
        auto* f = dynamic_cast<TagLib::RIFF::WAV::File*>(base);
        return f && f->isValid() ? FromVector(FirstApic(f->ID3v2Tag())) : nullptr;
    }
    case 2: {
        auto* f = dynamic_cast<TagLib::FLAC::File*>(base);
        if (!f || !f->isValid() || f->pictureList().isEmpty()) return nullptr;
        return FromVector(f->pictureList().front()->data());
    }
    case 3: {
        auto* f = dynamic_cast<TagLib::ASF::File*>(base);
        if (!f || !f->isValid() || !f->tag()) return nullptr;
        const auto& map = f->tag()->attributeListMap();
        auto it = map.find("WM/Picture");
        if (it == map.end() || it->second.isEmpty()) return nullptr;
        return FromVector(it->second.front().toPicture().picture());
    }
    case 4: {
        auto* f = dynamic_cast<TagLib::MP4::File*>(base);
        if (!f || !f->isValid() || !f->tag() || !f->tag()->contains("covr")) return nullptr;
        const auto covers = f->tag()->item("covr").toCoverArtList();
        return covers.isEmpty() ? nullptr : FromVector(covers.front().data());
    }
    case 5: {
        auto* f = dynamic_cast<TagLib::Ogg::Vorbis::File*>(base);
        if (!f || !f->isValid() || !f->tag()) return nullptr;
        TagLib::Ogg::XiphComment* tag = f->tag();
        // A field added by Write since the file was opened is still text here, so it is decoded by
        // hand and a new cover can be read before saving.
        if (!tag->contains("METADATA_BLOCK_PICTURE")) {
            // TagLib turns well-formed picture fields into pictures while it reads.
            const auto pictures = tag->pictureList();
            return pictures.isEmpty() ? nullptr : FromVector(pictures.front()->data());
        }
        const TagLib::StringList fields = tag->fieldListMap()["METADATA_BLOCK_PICTURE"];
        if (fields.isEmpty()) return nullptr;
        const std::string decoded = Base64DecodeText(fields.front().to8Bit(false));
        TagLib::ByteVector data;
        // The size is passed explicitly because the block contains zero bytes.
        if (!ParsePictureBlock(TagLib::ByteVector(decoded.data(), static_cast<unsigned>(decoded.size())), data))
            return nullptr;
        return FromVector(data);
    }
    default:
        return nullptr;
    }
}

void CoverArtIO::Write(TagFile& file, const CoverSource& source)
{
    TagLib::FileRef* ref = file.Reference();
    if (!ref || ref->isNull()) return;
    // The image is loaded before any tag is touched, so a null or empty stream leaves the existing
    // cover in place.
    const TagLib::ByteVector bytes = ReadAllBytes(source.stream);
    if (bytes.isEmpty()) return;
    // The bytes decide the type where they are recognised; the extension may lie.
    TagLib::String mime = SniffMimeType(bytes);
    if (mime.isEmpty()) mime = CoverMimeType(source.extension);
    TagLib::File* base = ref->file();
    switch (KindOf(file)) {
    case 0:
        if (auto* f = dynamic_cast<TagLib::MPEG::File*>(base); f && f->isValid()) ReplaceApic(f->ID3v2Tag(true), mime, bytes);
        break;
    case 1:
        if (auto* f = dynamic_cast<TagLib::RIFF::WAV::File*>(base); f && f->isValid()) ReplaceApic(f->ID3v2Tag(), mime, bytes);
        break;
    case 2:
        if (auto* f = dynamic_cast<TagLib::FLAC::File*>(base); f && f->isValid()) {
            // Read returns the front of the list, so an older picture left there would hide the
            // new one.
            f->removePictures();
            auto* picture = new TagLib::FLAC::Picture();
            picture->setMimeType(mime);
            picture->setType(TagLib::FLAC::Picture::FrontCover);
            picture->setData(bytes);
            f->addPicture(picture);  // the file owns the picture
        }
        break;
    case 3:
        if (auto* f = dynamic_cast<TagLib::ASF::File*>(base); f && f->isValid() && f->tag()) {
            f->tag()->removeItem("WM/Picture");
            // Unlike the FLAC picture, this is a value that the attribute copies, so it may live
            // on the stack.
            TagLib::ASF::Picture picture;
            picture.setMimeType(mime);
            picture.setType(TagLib::ASF::Picture::FrontCover);
            picture.setPicture(bytes);
            f->tag()->setAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
        }
        break;
    case 4:
        if (auto* f = dynamic_cast<TagLib::MP4::File*>(base); f && f->isValid() && f->tag()) {
            f->tag()->removeItem("covr");
            const auto format = mime == "image/png" ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG;
            TagLib::MP4::CoverArtList list;
            list.append(TagLib::MP4::CoverArt(format, bytes));
            TagLib::MP4::Item item(list);
            // The cover formats have the same numeric values as the matching atom data types in
            // TagLib, which makes the cast valid.
            item.setAtomDataType(static_cast<TagLib::MP4::AtomDataType>(format));
            f->tag()->setItem("covr", item);
        }
        break;
    case 5:
        if (auto* f = dynamic_cast<TagLib::Ogg::Vorbis::File*>(base); f && f->isValid() && f->tag()) {
            // Width and height come from the picture itself, so both are right.
            auto decoded = BitmapFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            const uint32_t width = decoded ? uint32_t(decoded->width) : source.width;
            const uint32_t height = decoded ? uint32_t(decoded->height) : 0;
            const TagLib::ByteVector block = BuildPictureBlock(mime, width, height, source.colourDepth, bytes);
            // Xiph fields hold text, so the binary block goes in as Base64, without line breaks.
            const std::string text =
                Base64EncodeBytes(reinterpret_cast<const unsigned char*>(block.data()), block.size());
            f->tag()->addField("METADATA_BLOCK_PICTURE", TagLib::String(text, TagLib::String::UTF8), true);
        }
        break;
    default:
        break;
    }
}
