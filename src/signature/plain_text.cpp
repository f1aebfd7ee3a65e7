// The page is read once: HtmlTagWalker tells its text from its markup, the text is
// decoded run by run, and a PlainTextWriter turns text and tags into lines, as the
// HTML standard's rendering of innerText does, with two departures for a mail
// client's reader: a paragraph takes no blank line around it (Word's paragraphs have
// no margins), and the cells of a row stand side by side only where that reads as one
// line.
#include "signature/plain_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "signature/html_entities.h"
#include "signature/html_tag_walker.h"
#include "text/ascii.h"

namespace signature {

namespace {

constexpr char16_t kNoBreakSpace = u'\u00A0';
constexpr char16_t kReplacement = u'\uFFFD';
constexpr std::u16string_view kCellSeparator = u"  ";

bool IsPageSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Whether `text`, where the walker reads page text, starts a tag, a comment or a
// declaration: a "<" that a letter, "/", "!" or "?" follows. Any other "<" is text.
bool OpensMarkup(std::u16string_view text) {
  if (text.size() < 2 || text[0] != u'<') return false;
  return text::IsAsciiLetter(text[1]) || text[1] == u'/' || text[1] == u'!' || text[1] == u'?';
}

bool IsAsciiAlphanumeric(char16_t c) { return text::IsAsciiLetter(c) || text::IsAsciiDigit(c); }

template <std::size_t N>
bool IsOneOf(std::u16string_view name, const std::array<std::u16string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The elements that begin and end lines (the cells and rows of tables apart).
constexpr std::array<std::u16string_view, 37> kBlocks = {
    u"address", u"article", u"aside",  u"blockquote", u"body",   u"caption", u"center",   u"dd",
    u"details", u"dialog",  u"dir",    u"div",        u"dl",     u"dt",      u"fieldset", u"figcaption",
    u"figure",  u"footer",  u"form",   u"h1",         u"h2",     u"h3",      u"h4",       u"h5",
    u"h6",      u"header",  u"hgroup", u"hr",         u"html",   u"legend",  u"li",       u"main",
    u"menu",    u"nav",     u"ol",     u"p",          u"section"};
// The elements of a page's head.
constexpr std::array<std::u16string_view, 12> kHeadElements = {
    u"base",     u"basefont", u"bgsound", u"head",  u"link",     u"meta",
    u"noframes", u"noscript", u"script",  u"style", u"template", u"title"};
// Elements a browser shows as one box on the line: blanks on either side of one are not
// collapsed into one.
constexpr std::array<std::u16string_view, 8> kBoxes = {u"audio", u"canvas", u"embed",  u"iframe",
                                                       u"img",   u"input",  u"object", u"video"};

// The characters the HTML standard reads for the numbers 80 to 9F, those of
// Windows-1252 (0 where the number stands for itself).
constexpr std::array<char16_t, 32> kWindows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendCodePoint(std::uint32_t code, std::u16string& out) {
  if (code >= 0x80 && code <= 0x9F && kWindows1252[code - 0x80] != 0) {
    out += kWindows1252[code - 0x80];
  } else if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    out += kReplacement;
  } else if (code > 0xFFFF) {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

const HtmlEntity* FindEntity(std::u16string_view name) {
  const auto found =
      std::lower_bound(kHtmlEntities.begin(), kHtmlEntities.end(), name,
                       [](const HtmlEntity& entity, std::u16string_view n) { return entity.name < n; });
  return found != kHtmlEntities.end() && found->name == name ? &*found : nullptr;
}

int DigitValue(char16_t c, bool hex) {
  if (text::IsAsciiDigit(c)) return c - u'0';
  if (!hex) return -1;
  const char16_t lower = text::AsciiLower(c);
  return lower >= u'a' && lower <= u'f' ? lower - u'a' + 10 : -1;
}

// Reads the character reference at text[at] ("&") into `out`; returns its length, or 0
// when the "&" starts none and is text. In an attribute value, a name without ";"
// that a letter, digit or "=" follows is no reference, as a browser reads it.
std::size_t ReadReference(std::u16string_view text, std::size_t at, bool inAttribute, std::u16string& out) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == u'#') {
    const bool hex = i + 1 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X');
    i += hex ? 2 : 1;
    const std::size_t digits = i;
    std::uint32_t code = 0;
    for (; i < text.size() && DigitValue(text[i], hex) >= 0; ++i) {
      code = std::min<std::uint32_t>(
          code * (hex ? 16 : 10) + static_cast<std::uint32_t>(DigitValue(text[i], hex)), 0x110000);
    }
    if (i == digits) return 0;
    AppendCodePoint(code, out);
    return (i < text.size() && text[i] == u';' ? i + 1 : i) - at;
  }
  std::size_t end = i;
  while (end < text.size() && IsAsciiAlphanumeric(text[end])) ++end;
  const std::u16string_view name = text.substr(i, end - i);
  if (end < text.size() && text[end] == u';') {
    if (const HtmlEntity* entity = FindEntity(name)) {
      out += entity->character;
      return end + 1 - at;
    }
  }
  // The longest name a browser reads without ";".
  for (std::size_t length = name.size(); length > 0; --length) {
    const HtmlEntity* entity = FindEntity(name.substr(0, length));
    if (entity == nullptr || !entity->withoutSemicolon) continue;
    const std::size_t after = i + length;
    if (inAttribute && after < text.size() && (IsAsciiAlphanumeric(text[after]) || text[after] == u'='))
      return 0;
    out += entity->character;
    return after - at;
  }
  return 0;
}

// `raw` with its character references decoded.
std::u16string Decoded(std::u16string_view raw, bool inAttribute) {
  std::u16string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] == u'&') {
      if (const std::size_t length = ReadReference(raw, i, inAttribute, out)) {
        i += length;
        continue;
      }
    }
    out += raw[i++];
  }
  return out;
}

// The address of a link from what the walker read of its href value: the value as
// written (after the blanks and up to the quote or the blank that ends it), decoded,
// without the blanks a browser drops from an address.
std::u16string LinkAddress(std::u16string_view read) {
  std::size_t begin = 0;
  while (begin < read.size() && IsPageSpace(read[begin])) ++begin;
  std::u16string_view value = read.substr(begin);
  if (!value.empty() && (value[0] == u'"' || value[0] == u'\'')) {
    value = value.substr(1, value.find(value[0], 1) - 1);
  } else {
    value = value.substr(0, std::min(value.size(), value.find_first_of(u" \t\n\r\f>")));
  }
  std::u16string address;
  for (const char16_t c : Decoded(value, true)) {
    if (c != u'\t' && c != u'\n' && c != u'\r') address += c;
  }
  const auto blank = [](char16_t c) { return c <= u' '; };
  while (!address.empty() && blank(address.back())) address.pop_back();
  address.erase(address.begin(), std::find_if_not(address.begin(), address.end(), blank));
  return address;
}

bool IsBlank(const std::u16string& line) {
  return std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u' '; });
}

// A line this long takes room for the rest of the text being read at once.
constexpr std::size_t kLongLine = 1 << 16;

// Turns the text and tags of a page, in order, into lines.
class PlainTextWriter {
 public:
  // Page text, references decoded: a run of it between two pieces of markup, in one
  // part or several (the page's lines and the line ends between them), then EndText.
  void Text(std::u16string_view text) {
    // Text in the head ends it, as anything but blanks does; a run of blanks alone
    // shows nothing.
    if (inHead_) {
      if (std::all_of(text.begin(), text.end(), IsPageSpace)) {
        headBlanks_ += text;
        return;
      }
      inHead_ = false;
      const std::u16string blanks = std::exchange(headBlanks_, std::u16string());
      Characters(blanks);
    }
    Characters(text);
  }

  // The end of a run of text.
  void EndText() { headBlanks_.clear(); }

  // A tag; `address` is the link address of an <a> start tag.
  void Tag(const HtmlTag& tag, const std::u16string& address) {
    EndText();
    dropNewline_ = false;
    const std::u16string_view name = tag.name;
    if (inHead_) {
      // Any element that belongs in the body ends the head, as its own end tag does.
      inHead_ = tag.closing ? name != u"head" : IsOneOf(name, kHeadElements);
      if (inHead_ || name == u"head" || name == u"body") return;
    }
    if (name == u"head" && !tag.closing) {
      inHead_ = true;
    } else if (name == u"br") {
      LineBreak();
    } else if (name == u"a") {
      EndLink();
      if (!tag.closing && !address.empty() && address.front() != u'#') link_ = Link{address, {}, false};
    } else if (IsOneOf(name, kBoxes)) {
      if (!tag.closing) Box();
    } else if (name == u"pre" || name == u"listing") {
      EndLine();
      pre_ = tag.closing ? std::max(pre_, 1) - 1 : pre_ + 1;
      dropNewline_ = !tag.closing;
    } else if (name == u"table") {
      Table(tag.closing);
    } else if (name == u"tr" || name == u"thead" || name == u"tbody" || name == u"tfoot") {
      EndRow();
      if (name == u"tr" && !tag.closing) StartRow();
    } else if (name == u"td" || name == u"th") {
      tag.closing ? EndCell() : StartCell();
    } else if (IsOneOf(name, kBlocks)) {
      EndLine();
    }
  }

  std::vector<std::u16string> Finish() {
    EndLink();
    while (!tables_.empty()) Table(true);
    EndLine();
    const auto first = std::find_if_not(lines_.begin(), lines_.end(), IsBlank);
    const auto last = std::find_if_not(lines_.rbegin(), lines_.rend(), IsBlank).base();
    if (first >= last) return {};
    return std::vector<std::u16string>(std::make_move_iterator(first), std::make_move_iterator(last));
  }

 private:
  // Text characters in turn.
  void Characters(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      unread_ = text.size() - i;
      char16_t c = text[i];
      if (c == u'\r') {  // CR LF and CR alone are line ends
        if (i + 1 < text.size() && text[i + 1] == u'\n') continue;
        c = u'\n';
      }
      const bool dropNewline = dropNewline_;
      dropNewline_ = false;
      if (c == u'\0') continue;
      if (pre_ == 0 && IsPageSpace(c)) {
        Blank();
      } else if (c == u'\n') {
        if (!dropNewline) LineBreak();  // a line end right after <pre> is not shown
      } else if (c == u'\t') {
        Show(u"  ");
      } else {
        const char16_t shown = c == kNoBreakSpace ? u' ' : c;
        Show({&shown, 1});
      }
    }
    unread_ = 0;
  }

  struct Link {
    std::u16string address;
    std::u16string text;  // what it shows, its lines joined by blanks
    bool blank = false;   // a blank is due before the next character of the text
  };
  struct Row {
    std::size_t firstLine = 0;
    std::vector<std::pair<std::size_t, std::size_t>> cells;  // the lines of each
    std::optional<std::size_t> openCell;                     // the first line of the open cell
  };

  // Characters that show, on the open line (a new one when none is open).
  void Show(std::u16string_view shown) {
    if (!open_) {
      lines_.emplace_back();
      open_ = true;
    } else if (blank_) {
      lines_.back() += u' ';
    }
    blank_ = false;
    std::u16string& line = lines_.back();
    // A long line that a long run of text goes on mostly takes the rest of the run:
    // room for it at once, not by doubling, which would hold the old room beside the
    // new one twice as large.
    if (line.size() >= kLongLine && line.capacity() - line.size() < shown.size())
      line.reserve(line.size() + std::max(unread_, shown.size()));
    line += shown;
    if (link_) {
      if (link_->blank && !link_->text.empty()) link_->text += u' ';
      link_->blank = false;
      link_->text += shown;
    }
  }

  // Collapsible blanks: one shows between two characters of a line.
  void Blank() {
    if (open_) blank_ = true;
    if (link_) link_->blank = true;
  }

  // A picture or another box on the line: the blanks before it show; those after it
  // start anew.
  void Box() {
    if (open_ && blank_) lines_.back() += u' ';
    blank_ = false;
  }

  // Ends the open line, without its trailing blanks.
  void EndLine() {
    if (open_) {
      std::u16string& line = lines_.back();
      line.erase(std::find_if(line.rbegin(), line.rend(), [](char16_t c) { return c != u' '; }).base(),
                 line.end());
    }
    open_ = false;
    blank_ = false;
    if (link_) link_->blank = true;
  }

  // <br>: ends the open line, or shows an empty one.
  void LineBreak() {
    if (!open_) lines_.emplace_back();
    EndLine();
  }

  // Ends the open link: its address follows its text unless the text says it already.
  void EndLink() {
    if (!link_) return;
    const Link link = std::move(*link_);
    link_.reset();
    std::u16string_view address = link.address;
    constexpr std::u16string_view kMailto = u"mailto:";
    const bool mailto = address.size() >= kMailto.size() &&
                        std::equal(kMailto.begin(), kMailto.end(), address.begin(),
                                   [](char16_t a, char16_t b) { return a == text::AsciiLower(b); });
    if (link.text == address || (mailto && link.text == address.substr(kMailto.size()))) return;
    if (!link.text.empty()) Blank();  // a link without text has its address in its place
    Show(u"<" + link.address + u">");
  }

  void Table(bool closing) {
    EndLine();
    if (!closing) {
      tables_.emplace_back();
    } else if (!tables_.empty()) {
      EndRow();
      tables_.pop_back();
    }
  }

  void StartRow() {
    EndRow();
    EndLine();
    if (!tables_.empty()) tables_.back() = Row{lines_.size(), {}, std::nullopt};
  }

  void StartCell() {
    EndLine();
    if (tables_.empty()) return;
    if (!tables_.back()) StartRow();
    EndCell();
    tables_.back()->openCell = lines_.size();
  }

  void EndCell() {
    EndLine();
    if (tables_.empty() || !tables_.back() || !tables_.back()->openCell) return;
    std::optional<Row>& row = tables_.back();
    row->cells.emplace_back(*row->openCell, lines_.size());
    row->openCell.reset();
  }

  // Lays the cells of the open row out: side by side when each but the last shows one
  // line, else one below the other, and without the cells that show nothing.
  void EndRow() {
    if (tables_.empty() || !tables_.back()) return;
    EndCell();
    const Row row = std::move(*tables_.back());
    tables_.back().reset();
    std::vector<std::vector<std::u16string>> shown;  // the lines of each cell that shows text
    std::size_t blankLines = 0;                      // the most of a cell that shows none
    for (const auto& [begin, end] : row.cells) {
      const auto from = lines_.begin() + static_cast<std::ptrdiff_t>(begin);
      const auto to = lines_.begin() + static_cast<std::ptrdiff_t>(end);
      if (std::all_of(from, to, IsBlank)) {
        blankLines = std::max(blankLines, end - begin);
      } else {
        shown.emplace_back(std::make_move_iterator(from), std::make_move_iterator(to));
      }
    }
    lines_.resize(row.firstLine);
    if (shown.empty()) {
      lines_.resize(lines_.size() + blankLines);
      return;
    }
    const bool sideBySide =
        std::all_of(shown.begin(), shown.end() - 1, [](const auto& cell) { return cell.size() == 1; });
    if (!sideBySide) {
      for (auto& cell : shown) std::move(cell.begin(), cell.end(), std::back_inserter(lines_));
      return;
    }
    std::u16string line;
    for (auto& cell : shown) {
      if (!line.empty()) line += kCellSeparator;
      line += cell.front();
    }
    lines_.push_back(std::move(line));
    std::move(shown.back().begin() + 1, shown.back().end(), std::back_inserter(lines_));
  }

  std::vector<std::u16string> lines_;
  bool open_ = false;       // whether the last line takes more text
  bool blank_ = false;      // a blank is due before the next character of the open line
  std::size_t unread_ = 0;  // characters of the text being read that are still to come
  bool inHead_ = false;
  std::u16string headBlanks_;  // of the run of text in the head so far: shown if text follows
  bool dropNewline_ = false;   // right after <pre>
  int pre_ = 0;                // the <pre> elements open
  std::optional<Link> link_;
  std::vector<std::optional<Row>> tables_;  // the open tables, innermost last, with their open row
};

}  // namespace

namespace {

// Reads a page a part at a time (its lines and the line ends between them, or the whole
// of it) as one text, and writes its plain text.
class PlainTextReader {
 public:
  void Read(std::u16string_view part) {
    if (first_ && part.starts_with(u'\uFEFF')) part.remove_prefix(1);  // a byte-order mark is no text
    first_ = false;
    if (carried_ && !part.empty()) {
      carried_ = false;
      const char16_t start[] = {u'<', part.front()};
      if (OpensMarkup({start, 2})) {
        std::size_t at = 0;
        walker_.ReadTo(u"<", at, 1);
      } else {
        writer_.Text(u"<");
      }
    }
    std::size_t position = 0;
    while (position < part.size()) {
      if (walker_.InText() && !OpensMarkup(part.substr(position))) {
        std::size_t end = part.find(u'<', position + 1);
        while (end != std::u16string_view::npos && !OpensMarkup(part.substr(end)))
          end = part.find(u'<', end + 1);
        end = std::min(end, part.size());
        // A "<" that ends the part is markup or text by what follows it, in the next.
        carried_ = end == part.size() && part.back() == u'<';
        if (carried_) --end;
        // Text without references is handed on as it stands, not copied.
        const std::u16string_view text = part.substr(position, end - position);
        if (text.find(u'&') == std::u16string_view::npos) {
          writer_.Text(text);
        } else {
          writer_.Text(Decoded(text, false));
        }
        walker_.ReadTo(part, position, end);
        if (carried_) position = part.size();
        continue;
      }
      writer_.EndText();
      // Markup is read a character at a time, to see where the href of a link stands.
      if (walker_.InAttributeValue(u"a", u"href")) address_ += part[position];
      if (const std::optional<HtmlTag> tag = walker_.Next(part, position, position + 1)) {
        writer_.Tag(*tag, tag->name == u"a" && !tag->closing ? LinkAddress(address_) : std::u16string());
        address_.clear();
      }
    }
  }

  std::vector<std::u16string> Finish() {
    if (carried_) writer_.Text(u"<");
    return writer_.Finish();
  }

 private:
  HtmlTagWalker walker_;
  PlainTextWriter writer_;
  std::u16string address_;  // what the walker read of an <a> tag's href value so far
  bool first_ = true;
  bool carried_ = false;  // the last part ended with a "<" in text, not yet read
};

}  // namespace

std::vector<std::u16string> PlainTextOfPage(std::u16string_view page) {
  PlainTextReader reader;
  reader.Read(page);
  return reader.Finish();
}

std::vector<std::u16string> PlainTextOfPage(const LineBuffer& page) {
  PlainTextReader reader;
  for (std::size_t i = 0; i < page.Count(); ++i) {
    reader.Read(page.Get(i));
    reader.Read(u"\n");
  }
  return reader.Finish();
}

struct PlainTextOfLines::Reader {
  PlainTextReader text;
  bool first = true;
  bool marked = false;  // the first line starts with a byte-order mark
};

PlainTextOfLines::PlainTextOfLines() : reader_(std::make_unique<Reader>()) {}

PlainTextOfLines::~PlainTextOfLines() = default;

void PlainTextOfLines::Read(std::u16string_view line) {
  constexpr char16_t kByteOrderMark = u'\uFEFF';
  if (reader_->first) reader_->marked = line.starts_with(kByteOrderMark);
  reader_->first = false;
  reader_->text.Read(line);
  reader_->text.Read(u"\n");
}

void PlainTextOfLines::WriteFile(const std::string& path, LineBuffer& page) {
  constexpr char16_t kByteOrderMark = u'\uFEFF';
  std::vector<std::u16string> lines = reader_->text.Finish();
  if (reader_->marked && page.Encoding() == FileEncoding::Utf8 && !lines.empty())
    lines.front().insert(lines.front().begin(), kByteOrderMark);
  page.SwapLines(lines);
  page.SaveToFile(path, Unrepresentable::SaveAsUtf16, SixteenBit::Narrow, platform::Flush::ByCaller,
                  platform::Placement::Create);
}

void WritePlainTextFile(const std::string& path, LineBuffer& page) {
  // The page is used up: each line goes once it is read, so that the page is never
  // held twice.
  PlainTextOfLines text;
  for (std::size_t i = 0; i < page.Count(); ++i) text.Read(page.Take(i));
  text.WriteFile(path, page);
}

}  // namespace signature
