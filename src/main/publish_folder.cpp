#include "main/publish_folder.h"

#include <algorithm>
#include <array>

#include "signature/picture_links.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace {

// The lower-case letter of the capital `c`, in the ranges LowerCaseAddress names.
char32_t LowerLetter(char32_t c) {
  if (c < 0x80) return text::AsciiLower(static_cast<char>(c));
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c == 0x130) return 'i';  // İ: i and a dot above, as one letter
  if (c == 0x178) return 0xFF;
  // Latin Extended-A pairs its capitals and small letters, the capital first: even
  // capitals up to U+0137 and from U+014A, odd ones from U+0139 to U+0148 and U+0179.
  const bool evenCapital = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool oddCapital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if ((evenCapital && c % 2 == 0) || (oddCapital && c % 2 == 1)) return c + 1;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsDeviceName(std::string_view base) {
  static constexpr std::array<std::string_view, 4> kNames = {"con", "prn", "aux", "nul"};
  if (std::find(kNames.begin(), kNames.end(), base) != kNames.end()) return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' &&
         base[3] <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The position and length of the character set a <meta> near the page's start
// declares ("charset=windows-1252", in either form of the declaration); nothing when
// there is none.
std::optional<std::pair<std::size_t, std::size_t>> DeclaredCharset(std::string_view page) {
  const std::string head = text::AsciiLowerCase(std::string(page.substr(0, 4096)));
  for (std::size_t meta = head.find("<meta"); meta != std::string::npos;
       meta = head.find("<meta", meta + 5)) {
    const std::size_t end = head.find('>', meta);
    if (end == std::string::npos) return std::nullopt;
    const std::size_t key = head.find("charset=", meta);
    if (key == std::string::npos || key > end) continue;
    std::size_t start = key + 8;
    while (start < end && (head[start] == '"' || head[start] == '\'' || head[start] == ' ')) ++start;
    std::size_t stop = start;
    while (stop < end && (text::IsAsciiLetter(head[stop]) || text::IsAsciiDigit(head[stop]) ||
                          head[stop] == '-' || head[stop] == '_' || head[stop] == ':' || head[stop] == '.'))
      ++stop;
    if (stop > start) return std::pair(start, stop - start);
  }
  return std::nullopt;
}

}  // namespace

std::string LowerCaseAddress(std::string_view address) {
  std::string lower;
  lower.reserve(address.size());
  for (std::size_t i = 0; i < address.size();) {
    char32_t c = 0;
    const std::size_t length = text::DecodeUtf8Character(address, i, c);
    if (length == 0) {  // not UTF-8: the byte as it is
      lower += address[i++];
      continue;
    }
    AppendUtf8(lower, LowerLetter(c));
    i += length;
  }
  return lower;
}

std::optional<std::string> UserFolderName(std::string_view address) {
  if (!text::DecodeUtf8(std::string(address))) return std::nullopt;
  std::string name = LowerCaseAddress(address);
  const std::size_t at = name.find('@');
  if (at == 0 || at == std::string::npos || at + 1 == name.size() ||
      name.find('@', at + 1) != std::string::npos || name.size() > 255 || name.front() == '.' ||
      name.back() == '.' || name.back() == ' ')
    return std::nullopt;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      return std::nullopt;
  }
  if (IsDeviceName(std::string_view(name).substr(0, name.find('.')))) return std::nullopt;
  return name;
}

std::string PercentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    if (text::IsAsciiLetter(c) || text::IsAsciiDigit(c) ||
        std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 32 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string WebFormName(const std::string& name) { return name + ".web.htm"; }

namespace {

std::string NameOrNull(const std::string& name) { return name.empty() ? "null" : JsonString(name); }

}  // namespace

std::string SignaturesJson(const PublishedSignatures& signatures) {
  std::string json = "{\"address\": " + JsonString(signatures.address) + ", \"signatures\": [";
  for (std::size_t i = 0; i < signatures.names.size(); ++i) {
    if (i > 0) json += ", ";
    json += "{\"name\": " + JsonString(signatures.names[i]) +
            ", \"web\": " + JsonString(WebFormName(signatures.names[i])) + "}";
  }
  return json + "], \"defaults\": {\"new\": " + NameOrNull(signatures.newDefault) +
         ", \"reply\": " + NameOrNull(signatures.replyDefault) + "}}\n";
}

std::string IndexJson(std::vector<PublishedUser> users) {
  std::sort(users.begin(), users.end(),
            [](const PublishedUser& a, const PublishedUser& b) { return a.address < b.address; });
  std::string json = "{\"version\": 1, \"users\": [";
  for (std::size_t i = 0; i < users.size(); ++i) {
    const PublishedUser& user = users[i];
    json += i > 0 ? ",\n" : "\n";
    json += "{\"address\": " + JsonString(user.address) + ", \"name\": " + JsonString(user.name) +
            ", \"login\": " + JsonString(user.login) + ", \"signatures\": [";
    for (std::size_t j = 0; j < user.signatures.size(); ++j) {
      if (j > 0) json += ", ";
      json += JsonString(user.signatures[j]);
    }
    json += "], \"default\": " + NameOrNull(user.defaultSignature) + "}";
  }
  return json + "\n]}\n";
}

std::string WebForm(std::string_view page, const std::function<std::string(std::string_view url)>& picture) {
  std::string form = signature::WithPictureLinks(page, picture);
  if (const auto charset = DeclaredCharset(form)) {
    const std::string declared = text::AsciiLowerCase(form.substr(charset->first, charset->second));
    if (declared != "utf-8" && declared != "utf8") form.replace(charset->first, charset->second, "utf-8");
  }
  return form;
}

std::string PictureDataUri(std::string_view fileName, std::string_view bytes) {
  const std::string lower = text::AsciiLowerCase(std::string(fileName));
  const char* type = lower.ends_with(".png")                               ? "image/png"
                     : lower.ends_with(".gif")                             ? "image/gif"
                     : lower.ends_with(".jpg") || lower.ends_with(".jpeg") ? "image/jpeg"
                                                                           : "application/octet-stream";
  return std::string("data:") + type + ";base64," + Base64(bytes);
}

std::optional<std::string> RelativePicturePath(std::string_view url, char separator) {
  url = url.substr(0, std::min(url.find('?'), url.find('#')));
  std::string path;
  std::string part;
  const auto endPart = [&] {
    if (part.empty() || part == "." || part == "..") return false;
    if (!path.empty()) path += separator;
    path += part;
    part.clear();
    return true;
  };
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '/' || c == '\\') {
      if (!endPart()) return std::nullopt;
    } else if (c == '%') {
      if (i + 2 >= url.size() || HexValue(url[i + 1]) < 0 || HexValue(url[i + 2]) < 0) return std::nullopt;
      const char byte = static_cast<char>(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
      if (byte == '/' || byte == '\\' || byte == '\0') return std::nullopt;
      part += byte;
      i += 2;
    } else {
      part += c;
    }
  }
  if (!endPart()) return std::nullopt;
  return path;
}
