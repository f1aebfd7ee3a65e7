// LineBuffer on exact bytes: what a file holds before and after it passes through the
// buffer unchanged (every line stored back, as a rewrite does).
#include "signature/line_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text.h"
#include "support/temp_dir.h"
#include "text/utf8.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += static_cast<char>(v);
  return out;
}

// `text` (ASCII) as UTF-16 little-endian bytes.
std::string Le(const std::string& text) {
  std::string out;
  for (const char c : text) out += std::string{c, '\0'};
  return out;
}

std::string PassThrough(const std::string& input) {
  TempDir folder;
  const std::string path = folder.sub("acme.txt");
  WriteFile(path, input);
  LineBuffer buffer;
  buffer.LoadFromFile(path);
  for (std::size_t i = 0; i < buffer.Count(); ++i) buffer.Store(i, buffer.Get(i));
  buffer.SaveToFile(path);
  return ReadFile(path);
}

TEST(LineBuffer, LoadsAndSavesTheExactBytes) {
  const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
      {"8-bit with LF", "Hello\nWorld\n", "Hello\r\nWorld\r\n"},
      {"8-bit without final line end", "ab\ncd", "ab\r\ncd\r\n"},
      {"CR LF kept", "ab\r\ncd\r\n", "ab\r\ncd\r\n"},
      {"LF CR is two ends", "ab\n\rcd", "ab\r\n\r\ncd\r\n"},
      {"CR CR gives an empty line", "ab\r\rcd\r", "ab\r\n\r\ncd\r\n"},
      {"TAB and trailing blanks", "Name:\t%displayName%   \n   \n\tx\x01\x1f\n",
       "Name:  %displayName%\r\n\r\n  x\r\n"},
      {"8-bit NUL cuts", std::string("ab\ncd\0ef\ngh\n", 12), "ab\r\ncd\r\n"},
      {"8-bit bytes that are no UTF-8", "\xE9t\xE9\n", "\xE9t\xE9\r\n"},
      {"UTF-8 mark passes through", "\xEF\xBB\xBFHi\n", "\xEF\xBB\xBFHi\r\n"},
      {"UTF-8 text",
       "Gr\xC3\xBC\xC3\x9F"
       "e\n",
       "Gr\xC3\xBC\xC3\x9F"
       "e\r\n"},
      {"FF FE", Bytes({0xFF, 0xFE}) + Le("Gr") + Bytes({0xFC, 0x00, 0xAC, 0x20}) + Le("\r\nx\r\n"),
       "Gr\xFC\x80\r\nx\r\n"},
      {"FE FF", Bytes({0xFE, 0xFF, 0x00, 'H', 0x00, 'i', 0x20, 0xAC, 0x00, '\n'}), "Hi\x80\r\n"},
      {"16-bit without a mark", Le("Hi\tthere\n"), "Hi  there\r\n"},
      {"16-bit NUL cuts", Bytes({0xFF, 0xFE}) + Le(std::string("a\nb\0c\nd", 7)), "a\r\nb\r\n"},
      {"16-bit lone surrogate", Bytes({0xFF, 0xFE, 0x00, 0xD8}) + Le("a"), "?a\r\n"},
      {"odd length, little-endian", Bytes({0xFF, 0xFE}) + Le("A") + Bytes({0xE9}), "A\xE9\r\n"},
      {"odd length, no mark", Le("A") + "B", "AB\r\n"},
      {"odd length, big-endian", Bytes({0xFE, 0xFF, 0x00, 'A', 0x42}), "A?\r\n"},
      {"one byte", "A", "A\r\n"},
      {"only a mark", Bytes({0xFF, 0xFE}), ""},
      {"empty file", "", ""},
  };
  for (const auto& [name, input, output] : cases) EXPECT_EQ(PassThrough(input), output) << name;
}

// Files far larger than one read: lines of every length (one longer than a read), all
// three line ends, TABs, trailing blanks and characters of one to four UTF-8 bytes,
// so that reads end at every kind of place; and a U+0000 deep in the file.
TEST(LineBuffer, LargeFilesReadInPiecesGiveTheSameLines) {
  const std::vector<std::u16string> pieces = {u"abc", u"\t", u"é", u"€", u"\U0001F600", u"  ", u"%x%"};
  std::vector<std::u16string> lines;
  for (std::size_t i = 0; i < 6000; ++i) {
    std::u16string line;
    for (std::size_t k = 0; k < (i * 7919) % 53; ++k) line += pieces[(i + k) % pieces.size()];
    lines.push_back(line);
  }
  lines[3000] = std::u16string(70000, u'w');
  const std::u16string ends[] = {u"\r\n", u"\n", u"\r"};
  std::u16string text;
  std::string expected;      // read as UTF-8, saved as UTF-8
  std::string expectedAnsi;  // read as 16-bit text, saved in Windows-1252
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i] + ends[i % 3];
    std::u16string stored;
    for (const char16_t c : lines[i]) stored += c == u'\t' ? std::u16string(u"  ") : std::u16string(1, c);
    while (!stored.empty() && stored.back() <= u' ') stored.pop_back();
    expected += text::EncodeUtf8(stored, U'?') + "\r\n";
    platform::EncodeAnsi(stored + u"\r\n", expectedAnsi);
  }
  std::string bigEndian = Bytes({0xFE, 0xFF});
  std::string littleEndian = Bytes({0xFF, 0xFE});
  for (const char16_t c : text) {
    bigEndian += std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    littleEndian += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  }
  const std::string eightBit = text::EncodeUtf8(text, U'?');
  ASSERT_GT(eightBit.size(), 4u * 65536);
  EXPECT_EQ(PassThrough(eightBit), expected);
  EXPECT_EQ(PassThrough(littleEndian), expectedAnsi);
  EXPECT_EQ(PassThrough(bigEndian), expectedAnsi);

  const std::size_t cut = expected.find("\r\n", 200000) + 2;  // the line end after byte 200000
  const std::size_t lineEnds =
      static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + cut, '\n'));
  std::size_t at = 0;  // where line number lineEnds begins in `text`
  for (std::size_t i = 0; i < lineEnds; ++i) at += lines[i].size() + ends[i % 3].size();
  const std::u16string withNul = text.substr(0, at) + u'\0' + text.substr(at);
  EXPECT_EQ(PassThrough(text::EncodeUtf8(withNul, U'?')), expected.substr(0, cut));
}

// The file is read in pieces of 64 KiB: a CR LF pair, a lone CR or a line far longer
// than a piece must come out the same wherever a piece ends.
TEST(LineBuffer, LineEndsAtPieceBoundariesAndLongLinesStayWhole) {
  constexpr std::size_t kPiece = 65536;
  for (const bool sixteenBit : {false, true}) {
    const std::size_t unitsPerPiece = sixteenBit ? kPiece / 2 : kPiece;
    for (std::size_t before = 0; before <= 3 * unitsPerPiece + 1; ++before) {
      if (before % unitsPerPiece < unitsPerPiece - 4 && before % unitsPerPiece > 1) continue;
      const std::string head(before, 'a');
      const std::string text = head + "\r\nb\r\rc\r";
      const std::string input = sixteenBit ? Bytes({0xFF, 0xFE}) + Le(text) : text;
      EXPECT_EQ(PassThrough(input), head + "\r\nb\r\n\r\nc\r\n") << sixteenBit << " " << before;
    }
  }
  // One line of several pieces, CR-only ends around it, a character of two UTF-16
  // units where the saving of a long line cuts it.
  const std::string longLine =
      std::string(kPiece - 1, 'x') + "\xF0\x9F\x98\x80" + std::string(3 * kPiece, 'y');
  EXPECT_EQ(PassThrough("\r" + longLine + "\r" + longLine), "\r\n" + longLine + "\r\n" + longLine + "\r\n");
}

// A rewrite writes each line as soon as it is filled: the writer must give the bytes
// that storing the lines and saving them gives, for every encoding a file is read in.
TEST(LineBuffer, LinesWrittenOneByOneGiveTheBytesOfASave) {
  const std::u16string longLine = std::u16string(65535, u'x') + u"\U0001F600" + std::u16string(70000, u'y');
  const std::vector<std::u16string> lines = {
      u"a \t", u"Gr\u00FC\u00DF\u20AC \u4E2D", longLine, u"", std::u16string(1, char16_t(0xD800)) + u"b",
      u"end"};
  const std::vector<std::pair<const char*, std::string>> files = {
      {"UTF-8", "\xC3\xA9\n"}, {"code page", "\xE9\n"}, {"16-bit", Bytes({0xFF, 0xFE}) + Le("x\n")}};
  for (const auto& [what, bytes] : files) {
    for (const SixteenBit sixteenBit : {SixteenBit::Keep, SixteenBit::Narrow}) {
      for (const TrailingBlanks blanks : {TrailingBlanks::Trim, TrailingBlanks::Keep}) {
        TempDir folder;
        WriteFile(folder.sub("a.htm"), bytes);
        LineBuffer buffer;
        buffer.LoadFromFile(folder.sub("a.htm"));
        LineWriter writer(folder.sub("written.htm"), buffer, sixteenBit, platform::Flush::OnCommit,
                          platform::Placement::Create);
        std::vector<std::u16string> stored(lines.size());
        buffer.SwapLines(stored);
        for (std::size_t i = 0; i < lines.size(); ++i) {
          writer.Write(lines[i], blanks);
          buffer.Store(i, lines[i], blanks);
        }
        writer.Commit();
        buffer.SaveToFile(folder.sub("saved.htm"), Unrepresentable::Substitute, sixteenBit);
        const std::string saved = ReadFile(folder.sub("saved.htm"));
        EXPECT_GT(saved.size(), longLine.size()) << what;
        EXPECT_EQ(ReadFile(folder.sub("written.htm")), saved)
            << what << " " << (sixteenBit == SixteenBit::Keep) << (blanks == TrailingBlanks::Keep);
      }
    }
  }
}

TEST(LineBuffer, LinesEnterAsTheyAreAndLoseTrailingBlanksWhenStored) {
  TempDir folder;
  WriteFile(folder.sub("a.txt"), "x  \n \n");
  LineBuffer buffer;
  buffer.LoadFromFile(folder.sub("a.txt"));
  ASSERT_EQ(buffer.Count(), 2u);
  EXPECT_EQ(buffer.Get(0), u"x  ");
  buffer.Store(1, u"y \t\r\n");
  EXPECT_EQ(buffer.Get(1), u"y");
  EXPECT_THROW(buffer.Store(2, u"z"), std::out_of_range);
  EXPECT_THROW(buffer.LoadFromFile(folder.sub("missing.txt")), std::runtime_error);
}

// Saving `buffer` to `path` fails, naming the file, and leaves no temporary file in
// `folder`.
void ExpectFailedSave(const LineBuffer& buffer, const std::string& path, const fs::path& folder) {
  try {
    buffer.SaveToFile(path);
    ADD_FAILURE() << "save did not fail: " << path;
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find(path), std::string::npos) << failure.what();
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
  }
}

TEST(LineBuffer, FailedSaveLeavesTheOldFileWhole) {
  TempDir folder;
  WriteFile(folder.sub("acme.txt"), "line\n");
  LineBuffer buffer;
  buffer.LoadFromFile(folder.sub("acme.txt"));

  fs::create_directory(folder.sub("dir.htm"));
  WriteFile(folder.sub("dir.htm/inside.htm"), "kept");
  ExpectFailedSave(buffer, folder.sub("dir.htm"), folder.path());
  EXPECT_EQ(ReadFile(folder.sub("dir.htm/inside.htm")), "kept");

  ExpectFailedSave(buffer, folder.sub("acme.txt/acme.htm"), folder.path());
  EXPECT_EQ(ReadFile(folder.sub("acme.txt")), "line\n");
}

}  // namespace
