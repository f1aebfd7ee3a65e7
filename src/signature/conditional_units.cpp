// The units are found in one pass over the whole text of the file (its lines joined by
// "\n"), since a web-page paragraph or a rich-text paragraph may span many source lines:
// the conditional placeholders are listed first, by the same pairing of percent signs
// as plain ones, then the markup is walked once and each placeholder whose value is
// empty marks the unit around it; the marked ranges are merged and the text is copied
// without them, the kept conditional placeholders losing their "?".
#include "signature/conditional_units.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "signature/html_tag_walker.h"
#include "signature/line_buffer.h"
#include "signature/placeholder_scan.h"
#include "text/ascii.h"

namespace signature {

namespace {

struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A conditional placeholder and whether its value is empty.
struct Conditional {
  PlaceholderSpan span;
  bool empty = false;
};

bool IsSpaceOrTab(char16_t c) { return c == u' ' || c == u'\t'; }

// Every conditional placeholder of `text`, in order, found by the same scan as plain
// ones, so that once their "?" is gone the plain scan finds the same placeholders.
std::vector<Conditional> FindConditionals(std::u16string_view text) {
  std::vector<Conditional> found;
  constexpr PlaceholderKinds kinds = PlaceholderKinds::PlainAndConditional;
  for (auto span = FindPlaceholder(text, 0, kinds); span;
       span = FindPlaceholder(text, span->close + 1, kinds)) {
    if (span->conditional) found.push_back({*span, false});
  }
  return found;
}

// The source lines around positions asked for in increasing order: each line end of the
// text is looked at once, however many placeholders share a line.
class LinesAround {
 public:
  explicit LinesAround(std::u16string_view text) : text_(text), end_(EndOfLine(0)) {}

  // The source line around `position` (no smaller than any asked for before): from
  // after the "\n" before it to its "\n" (or the text's end).
  Range At(std::size_t position) {
    while (position > end_) {
      begin_ = end_ + 1;
      end_ = EndOfLine(begin_);
    }
    return {begin_, end_};
  }

 private:
  std::size_t EndOfLine(std::size_t from) const { return std::min(text_.find(u'\n', from), text_.size()); }

  std::u16string_view text_;
  std::size_t begin_ = 0;
  std::size_t end_;
};

// `range` widened to its whole lines, line end included, when nothing but blanks
// stands beside it on its first and last line.
Range WithWholeLines(std::u16string_view text, Range range) {
  std::size_t begin = range.begin;
  while (begin > 0 && IsSpaceOrTab(text[begin - 1])) --begin;
  if (begin > 0 && text[begin - 1] != u'\n') return range;
  std::size_t end = range.end;
  while (end < text.size() && IsSpaceOrTab(text[end])) ++end;
  if (end < text.size() && text[end] != u'\n') return range;
  if (end < text.size()) return {begin, end + 1};  // the line end after it
  if (begin > 0) return {begin - 1, end};          // the last line: the line end before it
  return {0, end};
}

// ---- web page ----

enum class ElementKind {
  Unit,    // p, li, div, tr: may be removed whole
  Barrier  // td, th, table, ul, ol: never a unit, but ends the search for one
};

struct OpenElement {
  std::u16string_view name;  // one of kElementNames
  ElementKind kind = ElementKind::Unit;
  std::size_t begin = 0;
  std::size_t contentBegin = 0;  // after its start tag
  std::size_t firstUnit = 0;     // the units to remove found before it opened
  bool remove = false;
};

// The elements the search for a unit looks at; the first four are units, the others
// barriers.
constexpr std::u16string_view kElementNames[] = {u"p",  u"li",    u"div", u"tr", u"td",
                                                 u"th", u"table", u"ul",  u"ol"};
constexpr std::size_t kFirstBarrier = 4;
constexpr std::size_t kNoElement = std::size(kElementNames);

// Which of kElementNames the tag name `name` (in lower case) is; kNoElement for any
// other name.
std::size_t ElementNamed(std::u16string_view name) {
  return static_cast<std::size_t>(std::find(std::begin(kElementNames), std::end(kElementNames), name) -
                                  std::begin(kElementNames));
}

// The elements that show nothing of their own, only what they hold: Word's paragraphs,
// runs (<span lang=EN-GB style='...'>), the empty <o:p></o:p> it closes each paragraph
// with, and the line break it writes in a conditional comment.
bool ShowsOnlyItsContent(std::u16string_view name) {
  static constexpr std::u16string_view kWrappers[] = {u"a", u"b",   u"br", u"div",  u"em",     u"font",
                                                      u"i", u"o:p", u"p",  u"span", u"strong", u"u"};
  return std::find(std::begin(kWrappers), std::end(kWrappers), name) != std::end(kWrappers);
}

// The length of the no-break space at the start of `text` ("&nbsp;", "&#160;", "&#xA0;"
// or the character itself), 0 when there is none.
std::size_t NoBreakSpaceLength(std::u16string_view text) {
  if (!text.empty() && text[0] == u'\u00A0') return 1;
  for (const std::u16string_view reference : {u"&nbsp;", u"&#160;", u"&#xA0;", u"&#xa0;"}) {
    if (text.starts_with(reference)) return reference.size();
  }
  return 0;
}

// Whether `text`, in a page's text, starts a tag, a comment or a declaration: a "<"
// that a letter, "/", "!" or "?" follows. Any other "<" is text.
bool StartsMarkup(std::u16string_view text) {
  if (text.size() < 2 || text[0] != u'<') return false;
  return text::IsAsciiLetter(text[1]) || text[1] == u'/' || text[1] == u'!' || text[1] == u'?';
}

// Whether text[cell] shows nothing once the ranges `removed` (in order, none straddling
// a tag) are gone: what is left is blanks, no-break spaces, comments and elements that
// show only their content.
bool ShowsNothingWithout(std::u16string_view text, Range cell, const std::vector<Range>& removed) {
  HtmlTagWalker walker;
  std::size_t position = cell.begin;
  std::size_t next = 0;  // the first removed range that does not end before `position`
  while (position < cell.end) {
    while (next < removed.size() && removed[next].end <= position) ++next;
    if (next < removed.size() && removed[next].begin <= position) {
      position = removed[next].end;
      continue;
    }
    const std::size_t limit = next < removed.size() ? std::min(cell.end, removed[next].begin) : cell.end;
    if (walker.InText() && !StartsMarkup(text.substr(position, limit - position))) {
      const std::size_t space = NoBreakSpaceLength(text.substr(position, limit - position));
      if (space == 0 && !IsSpaceOrTab(text[position]) && text[position] != u'\n' && text[position] != u'\r')
        return false;
      walker.ReadTo(text, position, position + std::max<std::size_t>(space, 1));
      continue;
    }
    if (const std::optional<HtmlTag> tag = walker.Next(text, position, position + 1)) {
      if (!ShowsOnlyItsContent(tag->name)) return false;
    }
  }
  return true;
}

// Whether the cell `cell` (a td or th that has just ended at `contentEnd`) shows
// nothing once the units found inside it are removed, and some are.
bool EmptiedCell(std::u16string_view text, const OpenElement& cell, std::size_t contentEnd,
                 const std::vector<Range>& units) {
  std::vector<Range> inside(units.begin() + static_cast<std::ptrdiff_t>(cell.firstUnit), units.end());
  const auto within = [&](const Range& unit) {
    return unit.begin >= cell.contentBegin && unit.end <= contentEnd;
  };
  if (inside.empty() || !std::all_of(inside.begin(), inside.end(), within)) return false;
  std::sort(inside.begin(), inside.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  return ShowsNothingWithout(text, {cell.contentBegin, contentEnd}, inside);
}

std::vector<Range> WebPageUnits(std::u16string_view text, const std::vector<Conditional>& conditionals) {
  std::vector<Range> units;
  std::vector<OpenElement> open;
  LinesAround lines(text);
  std::size_t next = 0;  // the first conditional placeholder not yet placed

  // Marks the unit around every empty conditional placeholder that starts before `limit`.
  const auto place = [&](std::size_t limit) {
    for (; next < conditionals.size() && conditionals[next].span.open < limit; ++next) {
      if (!conditionals[next].empty) continue;
      auto unit = std::find_if(open.rbegin(), open.rend(),
                               [](const OpenElement& element) { return element.kind == ElementKind::Unit; });
      if (unit != open.rend()) {
        unit->remove = true;
      } else {
        units.push_back(lines.At(conditionals[next].span.open));
      }
    }
  };
  // Ends the innermost open element at `end`, its content at `contentEnd`. A cell that
  // the units removed inside it leave showing nothing takes its row along.
  const auto close = [&](std::size_t end, std::size_t contentEnd) {
    const OpenElement element = open.back();
    open.pop_back();
    if (element.remove) units.push_back({element.begin, end});
    if ((element.name == u"td" || element.name == u"th") && EmptiedCell(text, element, contentEnd, units)) {
      const auto row =
          std::find_if(open.rbegin(), open.rend(), [](const OpenElement& e) { return e.name == u"tr"; });
      if (row != open.rend()) row->remove = true;
    }
  };

  HtmlTagWalker walker;
  std::size_t position = 0;
  while (const std::optional<HtmlTag> tag = walker.Next(text, position)) {
    place(tag->begin);
    const std::size_t element = ElementNamed(tag->name);
    if (element == kNoElement) continue;
    const std::u16string_view name = kElementNames[element];
    const bool unit = element < kFirstBarrier;
    if (tag->closing) {
      auto match = std::find_if(open.rbegin(), open.rend(),
                                [&](const OpenElement& entry) { return entry.name == name; });
      if (match == open.rend()) continue;
      // Elements left open inside it end where it ends.
      const std::size_t depth = static_cast<std::size_t>(open.rend() - match) - 1;
      while (open.size() > depth + 1) close(tag->begin, tag->begin);
      close(tag->end, tag->begin);
      continue;
    }
    if (tag->selfClosing) continue;  // <div/> encloses nothing
    // A new p, li or tr ends the one of its kind still open.
    if (unit && name != u"div" && !open.empty() && open.back().name == name) close(tag->begin, tag->begin);
    open.push_back(
        {name, unit ? ElementKind::Unit : ElementKind::Barrier, tag->begin, tag->end, units.size(), false});
    place(tag->end);  // a placeholder inside the tag belongs to its element
  }
  place(text.size());
  while (!open.empty()) close(text.size(), text.size());
  return units;
}

// ---- rich text ----

std::vector<Range> RichTextUnits(std::u16string_view text, const std::vector<Conditional>& conditionals) {
  std::vector<Range> units;
  std::size_t next = 0;
  struct Group {
    bool header = false;
  };
  std::vector<Group> groups;
  bool bodyStarted = false;  // text or a body group has been seen
  std::size_t headerEnd = 0;
  std::size_t paragraphStart = 0;  // after the last \par, or the body's start
  bool sawPar = false;
  std::size_t firstPard = std::u16string_view::npos;  // the first \pard after the header
  bool pending = false;                               // the open paragraph is to go
  std::size_t pendingStart = 0;

  const auto inHeader = [&] {
    return std::any_of(groups.begin(), groups.end(), [](const Group& g) { return g.header; });
  };
  const auto place = [&](std::size_t limit) {
    for (; next < conditionals.size() && conditionals[next].span.open < limit; ++next) {
      if (!conditionals[next].empty || inHeader()) continue;
      if (!pending) {
        pending = true;
        pendingStart =
            sawPar ? paragraphStart : (firstPard != std::u16string_view::npos ? firstPard : headerEnd);
      }
    }
  };

  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'{') {
      place(i);
      std::size_t word = i + 1;
      if (text.substr(word, 2) == u"\\*") word += 2;
      std::size_t wordEnd = word;
      if (wordEnd < text.size() && text[wordEnd] == u'\\') {
        ++wordEnd;
        while (wordEnd < text.size() && text::IsAsciiLetter(text[wordEnd])) ++wordEnd;
      }
      const std::u16string_view destination =
          wordEnd > word + 1 ? text.substr(word + 1, wordEnd - word - 1) : std::u16string_view();
      const bool starred = word == i + 3;
      const bool header =
          IsRichTextHeaderDestination(destination) || (starred && !bodyStarted && groups.size() == 1);
      if (!header && groups.size() >= 1 && !inHeader()) bodyStarted = true;
      groups.push_back({header});
      ++i;
      continue;
    }
    if (c == u'}') {
      place(i);
      const bool wasHeader = !groups.empty() && groups.back().header;
      if (!groups.empty()) groups.pop_back();
      if (groups.empty()) {  // the document's end
        if (pending) units.push_back({pendingStart, i});
        pending = false;
      }
      ++i;
      if (wasHeader && !inHeader() && !bodyStarted) {
        headerEnd = i;
        firstPard = std::u16string_view::npos;
      }
      continue;
    }
    if (c == u'\\') {
      std::size_t end = i + 1;
      if (end < text.size() && text::IsAsciiLetter(text[end])) {
        while (end < text.size() && text::IsAsciiLetter(text[end])) ++end;
        const std::u16string_view word = text.substr(i + 1, end - i - 1);
        if (end < text.size() && (text[end] == u'-' || (text[end] >= u'0' && text[end] <= u'9'))) {
          ++end;
          while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') ++end;
        }
        if (end < text.size() && text[end] == u' ') ++end;
        place(end);
        if (!inHeader()) {
          if (word == u"par") {
            if (pending) units.push_back({pendingStart, end});
            pending = false;
            sawPar = true;
            bodyStarted = true;
            paragraphStart = end;
          } else if (word == u"pard" && !bodyStarted && firstPard == std::u16string_view::npos) {
            firstPard = i;
          }
          if (!bodyStarted && groups.size() == 1 && firstPard == std::u16string_view::npos) headerEnd = end;
        }
      } else {
        end = std::min(text.size(), end + (end < text.size() && text[end] == u'\'' ? 3 : 1));
        place(end);
        if (!inHeader() && groups.size() >= 1) bodyStarted = true;
      }
      i = end;
      continue;
    }
    if (!bodyStarted && c != u'\n' && groups.size() >= 1 && !inHeader()) bodyStarted = true;
    ++i;
  }
  place(text.size());
  if (pending) units.push_back({pendingStart, text.size()});
  return units;
}

// The braces of text[range] that are not matched inside it, in order: what must stay
// so that the groups around a removed paragraph stay balanced.
std::u16string UnmatchedBraces(std::u16string_view text, Range range) {
  std::u16string closers;
  std::size_t opened = 0;
  for (std::size_t i = range.begin; i < range.end; ++i) {
    if (text[i] == u'\\') {
      ++i;
    } else if (text[i] == u'{') {
      ++opened;
    } else if (text[i] == u'}') {
      if (opened > 0) {
        --opened;
      } else {
        closers += u'}';
      }
    }
  }
  return closers + std::u16string(opened, u'{');
}

// A part of the text to leave out, with the text to put in its place.
struct Cut {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::u16string keep;
};

// What RemoveEmptyConditionalUnits leaves out of `text`, in order and without overlap:
// the units around the empty conditional placeholders and the "?" of the others.
std::vector<Cut> CutsOf(std::u16string_view text, SignatureFormat format, const EmptyValueTest& isEmpty) {
  std::vector<Conditional> conditionals = FindConditionals(text);
  for (Conditional& conditional : conditionals) conditional.empty = isEmpty(NameOf(text, conditional.span));

  std::vector<Range> units;
  if (format == SignatureFormat::WebPage) {
    units = WebPageUnits(text, conditionals);
  } else if (format == SignatureFormat::RichText) {
    units = RichTextUnits(text, conditionals);
  } else {
    LinesAround lines(text);
    for (const Conditional& conditional : conditionals) {
      if (conditional.empty) units.push_back(lines.At(conditional.span.open));
    }
  }
  for (Range& unit : units) unit = WithWholeLines(text, unit);
  std::sort(units.begin(), units.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::vector<Range> merged;
  for (const Range& unit : units) {
    if (!merged.empty() && unit.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, unit.end);
    } else {
      merged.push_back(unit);
    }
  }

  std::vector<Cut> cuts;
  std::size_t nextUnit = 0;
  const auto cutUnit = [&] {
    const Range& unit = merged[nextUnit++];
    cuts.push_back(
        {unit.begin, unit.end, format == SignatureFormat::RichText ? UnmatchedBraces(text, unit) : u""});
  };
  for (const Conditional& conditional : conditionals) {
    while (nextUnit < merged.size() && merged[nextUnit].end <= conditional.span.open) cutUnit();
    if (nextUnit < merged.size() && merged[nextUnit].begin <= conditional.span.open) continue;  // removed
    cuts.push_back({conditional.span.open + 1, conditional.span.open + 2, u""});
  }
  while (nextUnit < merged.size()) cutUnit();
  return cuts;
}

// Whether `text` holds "%?", the mark a conditional placeholder starts with (a quick
// test: "%?%" or "50%?" hold it too).
bool MayHoldConditional(std::u16string_view text) { return text.find(u"%?") != std::u16string_view::npos; }

}  // namespace

void RemoveEmptyConditionalUnits(LineBuffer& buffer, SignatureFormat format, const EmptyValueTest& isEmpty) {
  bool any = false;
  std::size_t size = 0;
  for (std::size_t i = 0; i < buffer.Count(); ++i) {
    any = any || MayHoldConditional(buffer.Get(i));
    size += buffer.Get(i).size() + 1;
  }
  if (!any) return;
  std::vector<std::u16string> lines;
  buffer.SwapLines(lines);
  std::u16string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  const std::vector<Cut> cuts = CutsOf(text, format, isEmpty);

  // The text without its cuts, split at the line ends that stay: a line no cut touches
  // is moved over as it is, so only the lines around a cut are built anew.
  std::vector<std::u16string> result;
  result.reserve(lines.size());
  std::u16string current;  // the line being built, up to the position reached
  bool output = false;     // some character, line ends included, has been kept
  bool lastKept = false;   // some character of the last line has been kept
  std::size_t first = 0;   // the first cut that does not end before the line
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    const std::size_t lineEnd = lineStart + lines[i].size();
    const std::size_t spanEnd = last ? lineEnd : lineEnd + 1;  // with its line end
    while (first < cuts.size() && cuts[first].end <= lineStart) ++first;
    const bool touched = first < cuts.size() && cuts[first].begin < spanEnd;
    if (!touched && current.empty()) {
      output = output || !last || !lines[i].empty();
      if (last) {
        lastKept = true;
        current = std::move(lines[i]);
      } else {
        result.push_back(std::move(lines[i]));
      }
      lineStart = spanEnd;
      continue;
    }
    std::size_t position = lineStart;
    std::size_t k = first;
    while (position < spanEnd) {
      if (k < cuts.size() && cuts[k].begin <= position) {
        if (cuts[k].begin >= lineStart) current += cuts[k].keep;
        position = std::max(position, cuts[k].end);
        ++k;
        continue;
      }
      const std::size_t pieceEnd = k < cuts.size() ? std::min(spanEnd, cuts[k].begin) : spanEnd;
      if (!last && pieceEnd == spanEnd) {  // the line end stays
        current.append(text, position, lineEnd - position);
        result.push_back(std::move(current));
        current.clear();
        output = true;
      } else {
        current.append(text, position, pieceEnd - position);
        output = output || pieceEnd > position;
        lastKept = lastKept || (last && pieceEnd > position);
      }
      position = pieceEnd;
    }
    lineStart = spanEnd;
  }
  // The last line stays unless it went whole: then the kept text ends with the line
  // end of a line before it, which starts no further line.
  if (output && (lastKept || !current.empty())) result.push_back(std::move(current));
  buffer.SwapLines(result);
}

}  // namespace signature
