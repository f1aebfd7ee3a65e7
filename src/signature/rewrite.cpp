#include "signature/rewrite.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "signature/conditional_units.h"
#include "signature/html_tag_walker.h"
#include "signature/placeholders.h"
#include "text/ascii.h"

namespace signature {

namespace {

// A photo placeholder in line `line` and what it becomes.
struct PhotoSpan {
  std::size_t line = 0;
  PlaceholderSpan span;
  bool inImageSource = false;  // inside the src value of an <img> tag (web pages only)
};

// Follows the markup of a web page across its lines, far enough to tell whether a
// position lies inside the value of the src attribute of an <img> tag.
class ImageSourceScanner {
 public:
  // Moves through `line` (the next line of the page) and marks each span of `spans`
  // (those of this line, in order) that lies inside an image's src value.
  void Scan(std::u16string_view line, std::vector<PhotoSpan*>& spans) {
    if (started_) {  // the line end before it
      std::size_t lineEnd = 0;
      walker_.ReadTo(u"\n", lineEnd, 1);
    }
    started_ = true;
    std::size_t position = 0;
    for (PhotoSpan* span : spans) {
      walker_.ReadTo(line, position, span->span.open);
      span->inImageSource = walker_.InAttributeValue(u"img", u"src");
    }
    walker_.ReadTo(line, position, line.size());
  }

 private:
  HtmlTagWalker walker_;
  bool started_ = false;
};

// Every photo placeholder of the lines of `buffer`, in order; on a web page, each one
// marked when it stands in an image's src.
std::vector<PhotoSpan> PhotoSpans(const LineBuffer& buffer, SignatureFormat format) {
  std::vector<PhotoSpan> spans;
  for (std::size_t i = 0; i < buffer.Count(); ++i) {
    const std::u16string& line = buffer.Get(i);
    if (line.find(u'%') == std::u16string::npos) continue;
    for (auto span = FindPlaceholder(line); span; span = FindPlaceholder(line, span->close + 1)) {
      // Only names as long as a photo attribute's are spelled out.
      const std::size_t length = span->NameLength();
      if ((length == std::size("jpegPhoto") - 1 || length == std::size("thumbnailPhoto") - 1) &&
          IsPhotoAttribute(NameOf(line, *span)))
        spans.push_back(PhotoSpan{i, *span});
    }
  }
  if (spans.empty() || format != SignatureFormat::WebPage) return spans;
  ImageSourceScanner scanner;
  std::size_t next = 0;
  std::vector<PhotoSpan*> ofLine;
  for (std::size_t i = 0; i < buffer.Count(); ++i) {
    ofLine.clear();
    while (next < spans.size() && spans[next].line == i) ofLine.push_back(&spans[next++]);
    scanner.Scan(buffer.Get(i), ofLine);
  }
  return spans;
}

// The photo's file name in the companion folder: the attribute's own spelling, so that
// the same photo keeps the same name run after run.
std::string PhotoFileName(const std::string& placeholder, const Picture& picture) {
  const std::string attribute =
      text::AsciiEqualIgnoringCase(placeholder, "jpegPhoto") ? "jpegPhoto" : "thumbnailPhoto";
  return attribute + ExtensionOf(picture.header.type);
}

void CreateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    throw std::runtime_error("Could not create " + platform::PathText(folder) + ": " + error.message());
}

void WritePictureFile(const std::filesystem::path& folder, const std::string& name, const Picture& picture) {
  CreateFolder(folder);
  const std::filesystem::path path = folder / platform::FileSystemPath(name);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(picture.bytes.data(), static_cast<std::streamsize>(picture.bytes.size()));
  file.close();
  if (!file) throw std::runtime_error("Could not write " + platform::PathText(path));
}

// What each photo placeholder of a file becomes, by name (as written) and by whether it
// stands in an image's src; pictures are written into the companion folder once each.
class PhotoValues {
 public:
  PhotoValues(const std::string& path, SignatureFormat format, const PictureLookup& pictures)
      : format_(format), pictures_(pictures) {
    const std::filesystem::path page = platform::FileSystemPath(path);
    const std::string stem = platform::PathText(page.stem());
    companion_ = page.parent_path() / platform::FileSystemPath(stem + "_files");
    relativeFolder_ = stem + "_files/";
  }

  // Makes the companion folder when it is missing.
  void CreateCompanion() const { CreateFolder(companion_); }

  std::u16string ValueOf(const std::string& name, bool inImageSource) {
    const Picture* picture = pictures_(name);
    if (picture == nullptr) return {};
    if (format_ == SignatureFormat::RichText) {
      const std::string group = RichTextPicture(*picture);
      return std::u16string(group.begin(), group.end());
    }
    if (format_ != SignatureFormat::WebPage || !inImageSource) return {};
    const std::string file = PhotoFileName(name, *picture);
    if (written_.insert(file).second) WritePictureFile(companion_, file, *picture);
    const std::string url = UrlEscaped(relativeFolder_ + file);
    return std::u16string(url.begin(), url.end());
  }

 private:
  SignatureFormat format_;
  const PictureLookup& pictures_;
  std::filesystem::path companion_;
  std::string relativeFolder_;
  std::set<std::string> written_;  // the files written so far
};

// Whether the conditional photo placeholder `name` counts as empty in a file of `format`.
bool PhotoIsEmpty(const std::string& name, SignatureFormat format, const PictureLookup& pictures) {
  if (format == SignatureFormat::PlainText) return true;
  const Picture* picture = pictures(name);
  if (picture == nullptr) return true;
  return format == SignatureFormat::RichText && picture->header.type == PictureType::Gif;
}

}  // namespace

namespace {

// A placeholder that names an insert, in line `line`.
struct InsertSpan {
  std::size_t line = 0;
  PlaceholderSpan span;
};

std::vector<InsertSpan> InsertSpans(const LineBuffer& buffer, const Inserts& inserts) {
  std::vector<InsertSpan> spans;
  for (std::size_t i = 0; i < buffer.Count(); ++i) {
    const std::u16string& line = buffer.Get(i);
    if (line.find(u'%') == std::u16string::npos) continue;
    for (auto span = FindPlaceholder(line); span; span = FindPlaceholder(line, span->close + 1)) {
      if (inserts.Names(NameOf(line, *span))) spans.push_back(InsertSpan{i, *span});
    }
  }
  return spans;
}

// The fragments of a file: each insert's lines for the file's form, filled once, and
// its folders brought into the companion folder beside the file.
class InsertValues {
 public:
  InsertValues(const std::string& path, SignatureFormat format, const Inserts& inserts,
               const PlaceholderResolver& resolve)
      : format_(format), inserts_(inserts), resolve_(resolve) {
    const std::filesystem::path file = platform::FileSystemPath(path);
    stem_ = platform::PathText(file.stem());
    companion_ = platform::PathText(file.parent_path() / platform::FileSystemPath(stem_ + "_files"));
  }

  // Makes the companion folder when it is missing.
  void CreateCompanion() const { CreateFolder(platform::FileSystemPath(companion_)); }

  // Whether the insert `name` puts nothing into the file.
  bool IsEmpty(const std::string& name) const {
    const InsertFragment* fragment = inserts_.InForce(name);
    return fragment == nullptr || !fragment->HasForm(format_);
  }

  const std::vector<std::u16string>& LinesOf(const std::string& name) {
    const std::string key = text::AsciiLowerCase(name);
    const auto known = filled_.find(key);
    if (known != filled_.end()) return known->second;
    std::vector<std::u16string>& lines = filled_[key];
    const InsertFragment* fragment = inserts_.InForce(name);
    if (fragment == nullptr) return lines;
    bool present = false;
    lines = fragment->Filled(format_, resolve_, stem_ + "_files/" + key + "/", present);
    if (present && format_ != SignatureFormat::PlainText && fragment->HasFolders())
      fragment->CopyFolders(companion_ + platform::PathSeparator() + key);
    return lines;
  }

 private:
  SignatureFormat format_;
  const Inserts& inserts_;
  const PlaceholderResolver& resolve_;
  std::string stem_;
  std::string companion_;
  std::map<std::string, std::vector<std::u16string>> filled_;  // by lower-cased name
};

// One placeholder that the expansion of a line leaves to its own piece: a photo or an
// insert.
struct Special {
  PlaceholderSpan span;
  const PhotoSpan* photo = nullptr;  // else an insert
};

// `line` without what a line of `blanks` loses at its end.
std::u16string_view Kept(std::u16string_view line, TrailingBlanks blanks) {
  if (blanks == TrailingBlanks::Trim) {
    while (!line.empty() && line.back() <= u' ') line.remove_suffix(1);
  }
  return line;
}

// With `written`, each line is written once it is filled and handed to `written`, where
// saving takes one pass; else the lines are stored back and saved at the end.
void Rewrite(const std::string& path, LineBuffer& buffer, const PlaceholderResolver& resolve,
             const PictureLookup& pictures, const Inserts* inserts, platform::Placement placement,
             const LineSink* written) {
  const SignatureFormat format = FormatOfFile(path);
  const TrailingBlanks blanks =
      format == SignatureFormat::RichText ? TrailingBlanks::Keep : TrailingBlanks::Trim;
  std::optional<InsertValues> insertValues;
  if (inserts && !inserts->Empty()) insertValues.emplace(path, format, *inserts, resolve);
  bool namesPhoto = false;  // whether a conditional photo placeholder stands in the file
  bool namesInsert = false;
  RemoveEmptyConditionalUnits(buffer, format, [&](const std::string& name) {
    if (insertValues && inserts->Names(name)) {
      namesInsert = true;
      return insertValues->IsEmpty(name);
    }
    if (pictures && IsPhotoAttribute(name)) {
      namesPhoto = true;
      return PhotoIsEmpty(name, format, pictures);
    }
    return resolve(name).empty();
  });
  const std::vector<PhotoSpan> photos = pictures ? PhotoSpans(buffer, format) : std::vector<PhotoSpan>();
  const std::vector<InsertSpan> insertSpans =
      insertValues ? InsertSpans(buffer, *inserts) : std::vector<InsertSpan>();
  std::optional<PhotoValues> photoValues;
  if (!photos.empty() || namesPhoto) photoValues.emplace(path, format, pictures);
  // A page that names the photo always has its companion folder, so that it replaces
  // the live one, and a picture an earlier run wrote never outlives the user's photo.
  // So does a page or rich text that names an insert, for the insert's pictures.
  if (photoValues && format == SignatureFormat::WebPage) photoValues->CreateCompanion();
  if ((namesInsert || !insertSpans.empty()) && format != SignatureFormat::PlainText)
    insertValues->CreateCompanion();
  // A page and rich text declare their code page and stay in it (their values are
  // 7-bit, so only the template's own text meets it); a 16-bit page stays 16-bit, as it
  // declares "charset=unicode". Plain text declares nothing: its readers take the
  // machine's code page, or its byte-order mark.
  const Unrepresentable unrepresentable =
      format == SignatureFormat::PlainText ? Unrepresentable::SaveAsUtf16 : Unrepresentable::Substitute;
  const SixteenBit sixteenBit = format == SignatureFormat::WebPage ? SixteenBit::Keep : SixteenBit::Narrow;
  std::optional<LineWriter> writer;
  if (written && LineWriter::OnePass(buffer, unrepresentable))
    writer.emplace(path, buffer, sixteenBit, platform::Flush::ByCaller, placement);
  std::size_t nextPhoto = 0;
  std::size_t nextInsert = 0;
  const std::size_t count = buffer.Count();
  std::vector<Special> specials;
  std::vector<std::u16string> spliced;  // the lines, once an insert adds lines of its own
  // Line `i`, filled: written, stored back or, once an insert adds lines, gathered.
  const auto put = [&](std::size_t i, std::u16string&& line) {
    if (writer) {
      const std::u16string_view kept = Kept(line, blanks);
      writer->Write(kept, TrailingBlanks::Keep);
      (*written)(kept);
    } else if (insertSpans.empty()) {
      buffer.Store(i, std::move(line), blanks);
    } else {
      spliced.push_back(std::move(line));
    }
  };
  for (std::size_t i = 0; i < count; ++i) {
    specials.clear();
    for (; nextPhoto < photos.size() && photos[nextPhoto].line == i; ++nextPhoto)
      specials.push_back(Special{photos[nextPhoto].span, &photos[nextPhoto]});
    for (; nextInsert < insertSpans.size() && insertSpans[nextInsert].line == i; ++nextInsert)
      specials.push_back(Special{insertSpans[nextInsert].span, nullptr});
    if (specials.empty()) {
      // The template's line goes before the filled one is put: not held beside the
      // plain text made from it.
      std::u16string filled = ExpandLine(buffer.Take(i), resolve, format);
      put(i, std::move(filled));
      continue;
    }
    std::sort(specials.begin(), specials.end(),
              [](const Special& a, const Special& b) { return a.span.open < b.span.open; });
    // The text around each photo or insert placeholder is expanded piece by piece, so
    // that the picture's path and the fragment (which hold "%" escapes, and values) are
    // never read as placeholders.
    std::u16string line = buffer.Take(i);
    std::vector<std::u16string> out(1);
    std::size_t done = 0;
    for (const Special& special : specials) {
      out.back() += ExpandLine(line.substr(done, special.span.open - done), resolve, format);
      if (special.photo) {
        out.back() += photoValues->ValueOf(NameOf(line, special.span), special.photo->inImageSource);
      } else {
        const std::vector<std::u16string>& fragment = insertValues->LinesOf(NameOf(line, special.span));
        for (std::size_t k = 0; k < fragment.size(); ++k) {
          if (k > 0) out.emplace_back();
          out.back() += fragment[k];
        }
      }
      done = special.span.close + 1;
    }
    out.back() += ExpandLine(line.substr(done), resolve, format);
    line = std::u16string();
    for (std::u16string& piece : out) put(i, std::move(piece));
  }
  if (writer) {
    writer->Commit();
    return;
  }
  if (!insertSpans.empty()) {
    buffer.SwapLines(spliced);
    for (std::size_t i = 0; i < buffer.Count(); ++i) buffer.Store(i, buffer.Take(i), blanks);
  }
  buffer.SaveToFile(path, unrepresentable, sixteenBit, platform::Flush::ByCaller, placement);
  if (written) {
    for (std::size_t i = 0; i < buffer.Count(); ++i) (*written)(buffer.Get(i));
  }
}

}  // namespace

void RewriteFile(const std::string& path, LineBuffer& buffer, const PlaceholderResolver& resolve,
                 const PictureLookup& pictures) {
  buffer.Clear();
  buffer.LoadFromFile(path);
  Rewrite(path, buffer, resolve, pictures, nullptr, platform::Placement::Replace, nullptr);
}

void WriteRewrittenFile(const std::string& path, LineBuffer& buffer, const PlaceholderResolver& resolve,
                        const PictureLookup& pictures, const Inserts* inserts, const LineSink& written) {
  const LineSink none = [](std::u16string_view) {};
  Rewrite(path, buffer, resolve, pictures, inserts, platform::Placement::Create, written ? &written : &none);
}

}  // namespace signature
