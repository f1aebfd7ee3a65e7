#include "main/publish_gallery.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>

namespace {

// A strict JSON reader of the test's own, so that "parses back" is judged by JSON's
// rules and not by the code under test: it turns a JSON text into a canonical form
// (strings decoded to UTF-8 and written with their length, no blanks), which two texts
// share exactly when they hold the same value.
class CanonicalJson {
 public:
  static std::string Of(const std::string& text) {
    CanonicalJson reader(text);
    std::string value = reader.Value();
    reader.Blanks();
    if (reader.at_ != text.size()) throw std::runtime_error("text after the value");
    return value;
  }

 private:
  explicit CanonicalJson(const std::string& text) : text_(text) {}

  char Peek() {
    Blanks();
    if (at_ >= text_.size()) throw std::runtime_error("the text ends early");
    return text_[at_];
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(at_));
    ++at_;
  }
  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  std::string Value() {
    char c = Peek();
    if (c == '{') return Members();
    if (c == '[') return Elements();
    if (c == '"') {
      std::string decoded = String();
      return "s" + std::to_string(decoded.size()) + ":" + decoded;
    }
    for (const char* literal : {"true", "false", "null"}) {
      if (text_.compare(at_, std::string(literal).size(), literal) == 0) {
        at_ += std::string(literal).size();
        return literal;
      }
    }
    size_t start = at_;
    while (at_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[at_])) ||
                                  std::string("+-.eE").find(text_[at_]) != std::string::npos))
      ++at_;
    if (at_ == start) throw std::runtime_error("no value at " + std::to_string(at_));
    return "n" + text_.substr(start, at_ - start);
  }

  std::string Members() {
    Expect('{');
    std::string out = "{";
    if (Peek() == '}') return ++at_, out + "}";
    for (;;) {
      if (Peek() != '"') throw std::runtime_error("a member name must be a string");
      std::string name = String();
      Expect(':');
      out += "s" + std::to_string(name.size()) + ":" + name + "=" + Value();
      if (Peek() == '}') return ++at_, out + "}";
      Expect(',');
      out += ",";
    }
  }

  std::string Elements() {
    Expect('[');
    std::string out = "[";
    if (Peek() == ']') return ++at_, out + "]";
    for (;;) {
      out += Value();
      if (Peek() == ']') return ++at_, out + "]";
      Expect(',');
      out += ",";
    }
  }

  unsigned Hex4() {
    if (at_ + 4 > text_.size()) throw std::runtime_error("short \\u escape");
    unsigned code = std::stoul(text_.substr(at_, 4), nullptr, 16);
    at_ += 4;
    return code;
  }

  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) throw std::runtime_error("unended string");
      char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      char escape = text_.at(at_++);
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = Hex4();
          if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            code = 0x10000 + ((code - 0xD800) << 10) + (Hex4() - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          throw std::runtime_error(std::string("bad escape \\") + escape);
      }
    }
  }

  const std::string& text_;
  size_t at_ = 0;
};

const std::string kDataStart = R"(<script type="application/json" id="pennrove-index">)";

// The text of the page's data element, up to the first "</script" in any letter case,
// which is where a browser ends it.
std::string DataOf(const std::string& page) {
  size_t start = page.find(kDataStart);
  EXPECT_NE(start, std::string::npos);
  EXPECT_EQ(page.find(kDataStart, start + 1), std::string::npos) << "one data element";
  start += kDataStart.size();
  std::string lower = page;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t end = lower.find("</script", start);
  EXPECT_NE(end, std::string::npos);
  return page.substr(start, end - start);
}

std::string IndexWithName(const std::string& jsonName) {
  return R"({"version":1,"users":[{"address":"jo@corp.example","name":)" + jsonName +
         R"(,"login":"jo","signatures":["acme"],"default":"acme"}]})";
}

}  // namespace

TEST(GalleryPage, TheDataParsesBackToTheIndexAndNoNameCanEndItOrBecomeMarkup) {
  // Each name as index.json would hold it (a JSON string).
  const char* names[] = {
      R"("</script><script>alert(1)</script>")",
      R"("</SCRIPT ><img src=x onerror=alert(1)>")",
      R"("<!--<script>")",
      R"("a]]>b & c &amp; d")",
      R"("Zoë Brontë — Ærø, Łódź")",
      R"("李小龍 😀")",
      R"("\u003c/script>")",               // already escaped by the writer
      R"("back\\u003cslash \"quoted\"")",  // a backslash and the letters u003c, not a "<"
      R"("line\u2028sep\u2029para")",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string index = IndexWithName(name);
    std::string page = GalleryPage(index);
    std::string data = DataOf(page);
    EXPECT_EQ(data.find('<'), std::string::npos) << data;
    EXPECT_EQ(data.find('>'), std::string::npos) << data;
    EXPECT_EQ(CanonicalJson::Of(data), CanonicalJson::Of(index));
    // The whole page outside the data is the page for any other index.
    std::string other = GalleryPage("{}");
    size_t dataAt = page.find(kDataStart) + kDataStart.size();
    EXPECT_EQ(page.substr(0, dataAt), other.substr(0, dataAt));
    EXPECT_EQ(page.substr(dataAt + data.size()), other.substr(dataAt + 2));
  }
}

TEST(GalleryPage, IsACompletePageWithTheScriptsHashInItsPolicy) {
  std::string page = GalleryPage("{}");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("</html>"), std::string::npos);
  EXPECT_EQ(page.find("@INDEX_JSON@"), std::string::npos);
  EXPECT_EQ(page.find("@SCRIPT_HASH@"), std::string::npos);
  EXPECT_NE(page.find("script-src 'sha256-"), std::string::npos);
  EXPECT_EQ(page.find('\r'), std::string::npos);
}
