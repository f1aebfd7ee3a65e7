// The tags of a web page, found as a browser finds them, for the readers of signature
// pages that must tell markup from text: the search for the paragraph around a
// conditional placeholder and the search for the photo placeholders that stand in an
// image's src.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace signature {

// One tag of a web page.
struct HtmlTag {
  std::size_t begin = 0;     // the position of its "<", counted from the page's start
  std::size_t end = 0;       // the position after its ">"
  std::u16string_view name;  // in lower case; valid until the walker reads on
  bool closing = false;      // </name ...>
  bool selfClosing = false;  // <name ... />
};

// Follows the markup of a web page as the HTML standard's tokenizer reads it, far
// enough to find its tags and their attributes. A tag is "<" or "</" and an ASCII
// letter, then a name that runs to a blank, "/" or ">" (so "<p.x>" is no p and
// "a <3 b" holds no tag), then attributes with values quoted either way or not
// (a quoted value may hold ">"), up to the ">" that ends it. Comments ("<!--" to "-->",
// also "<!-->"), declarations such as "<!DOCTYPE ...>" and "<?...>" hold no tags;
// neither does the content of script, style, title, textarea, xmp, iframe, noembed
// and noframes, which only their own end tag ends: a <p> inside <script> is no
// paragraph. The walker is fed the page in parts, in order, each character once, so
// that a page held as lines is read without joining them (a line end between two lines
// is a part of its own).
class HtmlTagWalker {
 public:
  // Reads text[position, limit) (the next part of the page, from `position`) up to the
  // end of the first tag that ends there and returns that tag, with `position` after
  // its ">"; without one, returns nothing with `position` at `limit`.
  std::optional<HtmlTag> Next(std::u16string_view text, std::size_t& position, std::size_t limit);
  std::optional<HtmlTag> Next(std::u16string_view text, std::size_t& position) {
    return Next(text, position, text.size());
  }

  // Reads text[position, limit) whatever tags it holds, leaving `position` at `limit`.
  void ReadTo(std::u16string_view text, std::size_t& position, std::size_t limit) {
    while (Next(text, position, limit)) {
    }
  }

  // Whether what is read next, unless "<", is a character of the page's text: neither
  // markup, nor a comment, nor the content of an element such as script.
  bool InText() const { return state_ == State::Text; }

  // Whether what is read next, unless a blank, a quote or ">", stands in the value of
  // the attribute `attribute` of a start tag named `tag` (both in lower case).
  bool InAttributeValue(std::u16string_view tag, std::u16string_view attribute) const;

  // The name (in lower case) of the attribute of a start tag whose value is read next,
  // as InAttributeValue tells it; empty outside a value.
  std::u16string_view ValueAttribute() const;

 private:
  enum class State {
    Text,
    TagOpen,     // after "<"
    EndTagOpen,  // after "</"
    TagName,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    QuotedValue,
    UnquotedValue,
    AfterQuotedValue,
    SelfClosing,       // after "/" in a tag
    Declaration,       // after "<!"
    CommentOpenDash,   // after "<!-"
    CommentStart,      // after "<!--"
    CommentStartDash,  // after "<!---"
    Comment,
    CommentEndDash,    // after "-" in a comment
    CommentEnd,        // after "--" in a comment
    CommentEndBang,    // after "--!" in a comment
    BogusComment,      // a declaration, "<?...", "</ ...": up to ">"
    RawText,           // inside script, style, ...: up to its own end tag
    RawTextLessThan,   // after "<" in raw text
    RawTextEndTagName  // after "</" in raw text
  };

  char16_t StopOf(State state) const;
  bool EndsRun(char16_t c) const;
  // Reads `c` (at `at`, counted from the page's start); false when it must be read
  // again in the state it moved to.
  bool Read(char16_t c, std::size_t at);
  bool ClosesOrEnds(char16_t c, std::size_t at);
  // At the ">" at `at`: the tag is complete.
  void EndTag(std::size_t at);

  State state_ = State::Text;
  std::size_t read_ = 0;  // the characters read so far
  std::size_t tagBegin_ = 0;
  std::u16string tagName_;
  bool closing_ = false;
  bool selfClosing_ = false;
  std::optional<std::size_t> tagEnd_;  // set when a tag has just ended
  std::u16string attribute_;           // the name of the attribute being read
  char16_t quote_ = 0;                 // the quote of the value being read
  std::u16string rawTextElement_;      // the element whose end tag ends the raw text
  std::u16string endTagName_;          // in raw text: the name after "</" so far
};

}  // namespace signature
