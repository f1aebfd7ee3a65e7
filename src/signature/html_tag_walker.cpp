// The states and their moves are those of the HTML standard's tokenizer, cut down to
// what finds tags: character references, the doctype's parts and the escapes inside
// script data are read as the text around them.
#include "signature/html_tag_walker.h"

#include <algorithm>
#include <iterator>

#include "text/ascii.h"

namespace signature {

namespace {

// CR counts too: browsers read it as a line end.
bool IsHtmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// The elements whose content is text up to their own end tag.
bool HoldsRawText(std::u16string_view name) {
  static constexpr std::u16string_view kRawText[] = {u"script", u"style",  u"title",   u"textarea",
                                                     u"xmp",    u"iframe", u"noembed", u"noframes"};
  return std::find(std::begin(kRawText), std::end(kRawText), name) != std::end(kRawText);
}

}  // namespace

// The one character that can move the walker on from `state`, or 0.
char16_t HtmlTagWalker::StopOf(State state) const {
  switch (state) {
    case State::Text:
    case State::RawText:
      return u'<';
    case State::QuotedValue:
      return quote_;
    case State::Comment:
      return u'-';
    case State::BogusComment:
      return u'>';
    default:
      return 0;
  }
}

// Whether `c` ends the name or unquoted value being read.
bool HtmlTagWalker::EndsRun(char16_t c) const {
  if (IsHtmlSpace(c) || c == u'>') return true;
  if (state_ == State::UnquotedValue) return false;
  return c == u'/' || (state_ == State::AttributeName && c == u'=');
}

std::optional<HtmlTag> HtmlTagWalker::Next(std::u16string_view text, std::size_t& position,
                                           std::size_t limit) {
  const std::u16string_view part = text.substr(0, limit);
  while (position < limit) {
    // Runs that only one character can end, and names and unquoted values, are read
    // at once.
    const char16_t stop = StopOf(state_);
    if (stop != 0) {
      const std::size_t found = std::min(part.find(stop, position), limit);
      read_ += found - position;
      position = found;
      if (position == limit) break;
    }
    if (state_ == State::TagName || state_ == State::AttributeName || state_ == State::UnquotedValue) {
      std::size_t end = position;
      while (end < limit && !EndsRun(part[end])) ++end;
      std::u16string* name = state_ == State::TagName         ? &tagName_
                             : state_ == State::AttributeName ? &attribute_
                                                              : nullptr;
      for (std::size_t i = position; name != nullptr && i < end; ++i) *name += text::AsciiLower(part[i]);
      read_ += end - position;
      position = end;
      if (position == limit) break;
    }
    if (!Read(text[position], read_)) continue;
    ++position;
    ++read_;
    if (tagEnd_) {
      const HtmlTag tag{tagBegin_, *tagEnd_, tagName_, closing_, selfClosing_};
      tagEnd_.reset();
      return tag;
    }
  }
  return std::nullopt;
}

bool HtmlTagWalker::InAttributeValue(std::u16string_view tag, std::u16string_view attribute) const {
  const bool inValue =
      state_ == State::BeforeAttributeValue || state_ == State::QuotedValue || state_ == State::UnquotedValue;
  return inValue && !closing_ && tagName_ == tag && attribute_ == attribute;
}

std::u16string_view HtmlTagWalker::ValueAttribute() const {
  const bool inValue =
      state_ == State::BeforeAttributeValue || state_ == State::QuotedValue || state_ == State::UnquotedValue;
  return inValue && !closing_ ? std::u16string_view(attribute_) : std::u16string_view();
}

void HtmlTagWalker::EndTag(std::size_t at) {
  tagEnd_ = at + 1;
  state_ = !closing_ && HoldsRawText(tagName_) ? State::RawText : State::Text;
  if (state_ == State::RawText) rawTextElement_ = tagName_;
}

// "/" or ">" after a name or a value: the tag may close itself, or it ends. Whether `c`
// was one of them.
bool HtmlTagWalker::ClosesOrEnds(char16_t c, std::size_t at) {
  if (c == u'/') {
    state_ = State::SelfClosing;
  } else if (c == u'>') {
    EndTag(at);
  } else {
    return false;
  }
  return true;
}

bool HtmlTagWalker::Read(char16_t c, std::size_t at) {
  const auto startTag = [&](bool closing) {
    tagName_.assign(1, text::AsciiLower(c));
    closing_ = closing;
    selfClosing_ = false;
    attribute_.clear();
    state_ = State::TagName;
  };
  switch (state_) {
    case State::Text:
      if (c == u'<') {
        tagBegin_ = at;
        state_ = State::TagOpen;
      }
      return true;
    case State::TagOpen:
      if (text::IsAsciiLetter(c)) {
        startTag(false);
      } else if (c == u'/') {
        state_ = State::EndTagOpen;
      } else if (c == u'!') {
        state_ = State::Declaration;
      } else if (c == u'?') {
        state_ = State::BogusComment;
      } else {
        state_ = State::Text;  // the "<" was text
        return false;
      }
      return true;
    case State::EndTagOpen:
      if (text::IsAsciiLetter(c)) {
        startTag(true);
      } else {
        state_ = c == u'>' ? State::Text : State::BogusComment;
      }
      return true;
    case State::TagName:
      if (IsHtmlSpace(c)) {
        state_ = State::BeforeAttributeName;
      } else if (!ClosesOrEnds(c, at)) {
        tagName_ += text::AsciiLower(c);
      }
      return true;
    case State::BeforeAttributeName:
      if (IsHtmlSpace(c)) return true;
      if (c == u'/' || c == u'>') {
        state_ = State::AfterAttributeName;
        return false;
      }
      attribute_.clear();
      state_ = State::AttributeName;
      if (c != u'=') return false;  // "=" here starts a name
      attribute_ = u"=";
      return true;
    case State::AttributeName:
      if (IsHtmlSpace(c) || c == u'/' || c == u'>') {
        state_ = State::AfterAttributeName;
        return false;
      }
      if (c == u'=') {
        state_ = State::BeforeAttributeValue;
      } else {
        attribute_ += text::AsciiLower(c);
      }
      return true;
    case State::AfterAttributeName:
      if (IsHtmlSpace(c) || ClosesOrEnds(c, at)) return true;
      if (c == u'=') {
        state_ = State::BeforeAttributeValue;
        return true;
      }
      attribute_.clear();
      state_ = State::AttributeName;
      return false;
    case State::BeforeAttributeValue:
      if (IsHtmlSpace(c)) return true;
      if (c == u'"' || c == u'\'') {
        quote_ = c;
        state_ = State::QuotedValue;
      } else if (c == u'>') {
        EndTag(at);
      } else {
        state_ = State::UnquotedValue;
        return false;
      }
      return true;
    case State::QuotedValue:
      if (c == quote_) state_ = State::AfterQuotedValue;
      return true;
    case State::UnquotedValue:
      if (IsHtmlSpace(c)) {
        state_ = State::BeforeAttributeName;
      } else if (c == u'>') {
        EndTag(at);
      }
      return true;
    case State::AfterQuotedValue:
      if (ClosesOrEnds(c, at)) return true;
      state_ = State::BeforeAttributeName;
      return IsHtmlSpace(c);
    case State::SelfClosing:
      if (c == u'>') {
        selfClosing_ = true;
        EndTag(at);
        return true;
      }
      state_ = State::BeforeAttributeName;
      return false;
    case State::Declaration:
      state_ = c == u'-' ? State::CommentOpenDash : State::BogusComment;
      return c == u'-';
    case State::CommentOpenDash:
      state_ = c == u'-' ? State::CommentStart : State::BogusComment;
      return c == u'-';
    case State::CommentStart:
    case State::CommentStartDash:
      if (c == u'-') {
        state_ = state_ == State::CommentStart ? State::CommentStartDash : State::CommentEnd;
        return true;
      }
      if (c == u'>') {  // "<!-->" and "<!--->" are whole comments
        state_ = State::Text;
        return true;
      }
      state_ = State::Comment;
      return false;
    case State::Comment:
      if (c == u'-') state_ = State::CommentEndDash;
      return true;
    case State::CommentEndDash:
      state_ = c == u'-' ? State::CommentEnd : State::Comment;
      return c == u'-';
    case State::CommentEnd:
      if (c == u'>') {
        state_ = State::Text;
      } else if (c == u'!') {
        state_ = State::CommentEndBang;
      } else if (c != u'-') {
        state_ = State::Comment;
        return false;
      }
      return true;
    case State::CommentEndBang:
      if (c == u'>') {
        state_ = State::Text;
      } else {
        state_ = c == u'-' ? State::CommentEndDash : State::Comment;
        return c == u'-';
      }
      return true;
    case State::BogusComment:
      if (c == u'>') state_ = State::Text;
      return true;
    case State::RawText:
      if (c == u'<') {
        tagBegin_ = at;
        state_ = State::RawTextLessThan;
      }
      return true;
    case State::RawTextLessThan:
      if (c == u'/') {
        endTagName_.clear();
        state_ = State::RawTextEndTagName;
        return true;
      }
      state_ = State::RawText;
      return false;
    case State::RawTextEndTagName:
      if (text::IsAsciiLetter(c)) {
        endTagName_ += text::AsciiLower(c);
        return true;
      }
      if ((IsHtmlSpace(c) || c == u'/' || c == u'>') && endTagName_ == rawTextElement_) {
        tagName_ = endTagName_;  // the element's end tag: read on as any tag's name
        closing_ = true;
        selfClosing_ = false;
        attribute_.clear();
        state_ = State::TagName;
      } else {
        state_ = State::RawText;
      }
      return false;
  }
  return true;
}

}  // namespace signature
