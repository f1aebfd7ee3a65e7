// Placeholder expansion with the three sources: switches, a directory stand-in that
// records what it was asked, and a real defaults file.
#include "signature/placeholders.h"

#include <gtest/gtest.h>

#include "quibutil/quibutil.h"
#include "signature/line_buffer.h"
#include "support/temp_dir.h"

namespace {

struct Case {
  std::u16string line;
  std::vector<std::string> switches;
  std::u16string expected;
  std::vector<std::string> asked;  // names the directory was asked, in order
};

TEST(ExpandPlaceholders, ResolvesFromSwitchThenDirectoryThenDefaults) {
  TempDir folder;
  WriteFile(folder.sub("Pennrove.ini"),
            "[DefaultValues]\r\nCompany=Default Corp\r\ndepartment=Sales\r\ntitle=Engineer\r\n"
            "><td height=50=from defaults\r\n");
  const TDefaultsFile defaults(folder.sub("Pennrove.ini"));
  const std::map<std::string, std::string> directory = {
      {"company", "Directory Corp"}, {"mail", "jdoe@corp.example"}, {"title", ""}, {"b", "B"}};

  const std::vector<Case> cases = {
      {u"Phone: %telephoneNumber%", {"/VALUE-telephoneNumber:123"}, u"Phone: 123", {}},
      {u"%company%", {"/VALUE-company:"}, u"", {}},
      {u"%company%", {}, u"Directory Corp", {"company"}},
      {u"%Company%", {"/value-company:x"}, u"x", {}},
      {u"%mail%", {"/VALUE-mailNickname:jd", "/VALUE-mai:x"}, u"jdoe@corp.example", {"mail"}},
      {u"%Company%", {}, u"Default Corp", {"Company"}},
      {u"%title%", {}, u"Engineer", {"title"}},
      {u"%DEPARTMENT%", {}, u"Sales", {"DEPARTMENT"}},
      {u"%pager%", {}, u"", {"pager"}},
      {u"a%b%c", {}, u"aBc", {"b"}},
      {u"%b%%b%", {}, u"BB", {"b", "b"}},
      {u"[%%]", {"/VALUE-:x"}, u"[x]", {}},
      {u"[%%]", {}, u"[]", {""}},
      {u"<table width=\"100%\"><td height=\"50%\">", {}, u"<table width=\"100%\"><td height=\"50%\">", {}},
      {u"<table width=100%><td height=50%>",
       {"/VALUE-><td height=50:|"},
       u"<table width=100%><td height=50%>",
       {}},
      {u"<td width=100%>%mail%<td height=50%>",
       {},
       u"<td width=100%>jdoe@corp.example<td height=50%>",
       {"mail"}},
      {u"100% %title%", {}, u"100% Engineer", {"title"}},
      {u"%first name% %x-y_Z9%", {"/VALUE-x-y_Z9:v"}, u"%first name% v", {}},
      {u"%\u00E9t\u00E9% %%", {"/VALUE-:x"}, u"%\u00E9t\u00E9% x", {}},
      {u"Title: %title%", {"/VALUE-title:%mail% 100%"}, u"Title: %mail% 100%", {}},
      {u"100% sure", {}, u"100% sure", {}},
      {u"%mail% is 5% of it", {}, u"jdoe@corp.example is 5% of it", {"mail"}},
      {u"no placeholder here", {}, u"no placeholder here", {}},
      {u"", {}, u"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"pennrove"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    const TQuibUtil switches(arguments);
    std::vector<std::string> asked;
    const auto lookup = [&](const std::string& name) {
      asked.push_back(name);
      const auto found = directory.find(name);
      return found == directory.end() ? std::string() : found->second;
    };
    const auto valueSwitch = [&](const std::string& name) -> std::optional<std::string> {
      const SwitchResult given = switches.FindSwitch("VALUE-" + name);
      return given.found ? std::optional(given.value) : std::nullopt;
    };
    const std::u16string result = signature::ExpandLine(
        c.line,
        [&](const std::string& name) { return signature::ResolveValue(name, valueSwitch, lookup, defaults); },
        signature::SignatureFormat::PlainText);
    const std::string line(c.line.begin(), c.line.end());  // for the messages
    EXPECT_EQ(result, c.expected) << line;
    EXPECT_EQ(asked, c.asked) << line;
  }
}

// The same value goes into each form of signature file as text of that form.
TEST(ExpandPlaceholders, WritesTheValueInTheSyntaxOfItsFile) {
  using signature::SignatureFormat;
  struct ValueCase {
    std::string value;  // UTF-8
    SignatureFormat format;
    std::u16string expected;
  };
  const std::string name = "Zo\u00EB \u0141ukasiewicz-Stra\u00DFe";
  const std::string markup = "Acme {UK} & R&D <x> \"q\" \\";
  const std::vector<ValueCase> cases = {
      {name, SignatureFormat::WebPage, u"[Zo&#235; &#321;ukasiewicz-Stra&#223;e]"},
      {name, SignatureFormat::RichText, u"[Zo\\u235? \\u321?ukasiewicz-Stra\\u223?e]"},
      {name, SignatureFormat::PlainText, u"[Zo\u00EB \u0141ukasiewicz-Stra\u00DFe]"},
      {markup, SignatureFormat::WebPage, u"[Acme {UK} &amp; R&amp;D &lt;x&gt; &quot;q&quot; \\]"},
      {markup, SignatureFormat::RichText, u"[Acme \\{UK\\} & R&D <x> \"q\" \\\\]"},
      {markup, SignatureFormat::PlainText, u"[Acme {UK} & R&D <x> \"q\" \\]"},
      // Above U+FFFF: one reference on a web page, two signed units in rich text.
      {"\U0001F600 \u041F", SignatureFormat::WebPage, u"[&#128512; &#1055;]"},
      {"\U0001F600 \u041F", SignatureFormat::RichText, u"[\\u-10179?\\u-8704? \\u1055?]"},
      {"%title%", SignatureFormat::WebPage, u"[%title%]"},
      // A quote of either kind closes no attribute.
      {"x' onmouseover='y", SignatureFormat::WebPage, u"[x&#39; onmouseover=&#39;y]"},
      {"O'Neill", SignatureFormat::RichText, u"[O'Neill]"},
      // Every kind of line break in a value is the file's own, never a bare CR or LF.
      {"a\r\nb\rc\nd\n\re", SignatureFormat::WebPage, u"[a<br>b<br>c<br>d<br><br>e]"},
      {"a\r\nb\rc\nd\n\re", SignatureFormat::RichText, u"[a\\line b\\line c\\line d\\line \\line e]"},
      {"a\r\nb\rc\nd\n\re", SignatureFormat::PlainText, u"[a\r\nb\r\nc\r\nd\r\n\r\ne]"},
      {"\r\n", SignatureFormat::PlainText, u"[\r\n]"},
      {"\r", SignatureFormat::WebPage, u"[<br>]"},
  };
  for (const ValueCase& c : cases) {
    const std::u16string result = signature::ExpandLine(
        u"[%v%]", [&](const std::string&) { return c.value; }, c.format);
    EXPECT_EQ(result, c.expected) << c.value << " as form " << static_cast<int>(c.format);
  }
}

TEST(FindPlaceholder, GivesThePercentSignsOfEachPlaceholderInTurn) {
  const std::u16string line = u"50% of %a% and 100%% %b c% %d%";
  std::vector<std::u16string> names;
  for (auto found = signature::FindPlaceholder(line); found;
       found = signature::FindPlaceholder(line, found->close + 1)) {
    names.push_back(line.substr(found->NameStart(), found->NameLength()));
  }
  // "% of %" and "% %" hold blanks, so their first sign is text; "%%" after 100 is the
  // empty name; "% %b c%" and "c% %" are no names, "%d%" is.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"", u"d"}));
}

// A dot is part of a name only after an entry prefix: other dotted text between percent
// signs stays text, as it always was.
TEST(FindPlaceholder, TakesDotsOnlyInTheEntryPrefixes) {
  struct Case {
    std::u16string line;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {u"%manager.title% %Mailbox.Manager.mobile% %MAILBOX.mail%",
       {"manager.title", "Mailbox.Manager.mobile", "MAILBOX.mail"}},
      {u"%manager.% %mailbox.% x", {}},           // a prefix alone
      {u"%a.b% %manager.a.b% %boss.title%", {}},  // no prefix, or a dot after one
      {u"5.5% %x%", {"x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    signature::AppendPlaceholderNames(c.line, names);
    EXPECT_EQ(names, c.names) << std::string(c.line.begin(), c.line.end());
  }
}

// Each placeholder takes the value its resolver gives for it, even where a name comes
// again with another value; one call for each placeholder, in order.
TEST(ExpandPlaceholders, EachPlaceholderTakesTheValueGivenForIt) {
  std::vector<std::string> given = {"1", "22", "1", "333", "x&y"};
  std::size_t next = 0;
  const std::u16string result = signature::ExpandLine(
      u"%n%-%n%-%m%-%n%-%n%", [&](const std::string&) { return given.at(next++); },
      signature::SignatureFormat::WebPage);
  EXPECT_EQ(result, u"1-22-1-333-x&amp;y");
  EXPECT_EQ(next, given.size());
}

// The names of a file's placeholders come once each, as first written, in order; other
// spellings are names of their own.
TEST(PlaceholderNames, EachNameOnceAsFirstWritten) {
  LineBuffer buffer;
  std::vector<std::u16string> lines = {u"%b% %a% %b%", u"", u"%?a% %A% %c%%b%"};
  buffer.SwapLines(lines);
  EXPECT_EQ(signature::PlaceholderNames(buffer), (std::vector<std::string>{"b", "a", "A", "c"}));
}

TEST(SplitValueName, NamesTheEntryAndItsAttribute) {
  struct Case {
    const char* name;
    signature::ValueEntry entry;
    const char* attribute;
  };
  const Case cases[] = {
      {"title", signature::ValueEntry::User, "title"},
      {"Manager.title", signature::ValueEntry::Manager, "title"},
      {"mailbox.telephoneNumber", signature::ValueEntry::Mailbox, "telephoneNumber"},
      {"mailbox.manager.displayName", signature::ValueEntry::MailboxManager, "displayName"},
      {"managerName", signature::ValueEntry::User, "managerName"},
  };
  for (const Case& c : cases) {
    const signature::ValueName split = signature::SplitValueName(c.name);
    EXPECT_EQ(split.entry, c.entry) << c.name;
    EXPECT_EQ(split.attribute, c.attribute) << c.name;
  }
}

}  // namespace
