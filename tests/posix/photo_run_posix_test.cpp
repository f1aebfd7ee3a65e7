// Whole runs with the user's photo from the test directory: the picture lands in the
// deployed signature's companion folder (never in the template's), the web page's img
// src names it, the rich text embeds it, the plain text leaves it out, and a photo
// that cannot be used warns and takes its conditional unit away.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/account.h"
#include "support/posix/data_home.h"
#include "support/run_program.h"
#include "support/sample_pictures.h"
#include "support/slapd_server.h"

namespace {

class PhotoRun : public testing::Test {
 protected:
  PhotoRun() {
    WriteFile(templateDir_ / "acme.htm",
              "<p class=MsoNormal>%title%</p>\n"
              "<p class=MsoNormal><span><img width=24 height=18\n"
              "src=\"%?thumbnailPhoto%\" alt=\"%title%\"></span><o:p></o:p></p>\n"
              "<p class=MsoNormal><img src=\"%?jpegPhoto%\"></p>\n");
    WriteFile(templateDir_ / "acme.rtf",
              "{\\rtf1 %title%\\par\n%?thumbnailPhoto%\\par\n%?jpegPhoto%\\par\n}\n");
    WriteFile(templateDir_ / "acme.txt", "%title%%thumbnailPhoto%\nPhoto: %?jpegPhoto%\n");
  }

  ProgramResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"/PATH:" + templateDir_.string(), "/DOMAIN:" + address_});
    return RunProgram(PENNROVE_EXE, arguments,
                      {{"HOME", home_.home().string()}, {"XDG_DATA_HOME", home_.data().string()}});
  }

  std::string Signatures() const { return (home_.data() / "microsoft" / "signatures").string() + "/"; }

  // The files of the deployed companion folder, by name.
  std::map<std::string, std::string> Companion() const {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(Signatures() + "acme_files")) return files;
    for (const auto& entry : std::filesystem::directory_iterator(Signatures() + "acme_files"))
      files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
  }

  // The lines of a run that deploys the signature, with `warnings` after the connection.
  std::vector<std::string> Lines(const std::vector<std::string>& warnings = {}) const {
    std::vector<std::string> lines = {"Tamsworth's Pennrove - Outlook Signature Updater",
                                      "Version 1.0 - Copyright (c) Tamsworth. All rights reserved.",
                                      "",
                                      "Using Outlook none",
                                      "WARNING: Outlook is not installed",
                                      "Connecting to " + address_};
    for (const std::string& warning : warnings) lines.push_back("WARNING: " + warning);
    for (const std::string& line :
         {"Current user is " + platform::UserName(), "Creating signature files in " + Signatures() + "acme",
          std::string("ReWriting acme.htm"), std::string("ReWriting acme.rtf"),
          std::string("ReWriting acme.txt"), std::string("Outlook left running: no setting changed"),
          std::string("Signatures deployed")})
      lines.push_back(line);
    return lines;
  }

  // The same at a later logon: the missing Outlook was said at the first.
  static std::vector<std::string> Later(std::vector<std::string> lines) {
    std::erase(lines, "WARNING: Outlook is not installed");
    return lines;
  }

  DataHome home_;
  std::filesystem::path templateDir_ = home_.home() / "templates" / "acme";
  std::string address_ = TestDirectory().Address();
};

// The current user's entry holds a PNG in thumbnailPhoto and, in jpegPhoto, the first
// bytes of a JPEG only.
TEST_F(PhotoRun, PngFromTheEntryIsDeployedBesideThePageAndEmbeddedInRichText) {
  SlapdServer& server = TestDirectory();
  const int searchesBefore = server.EntrySearchCount();
  const ProgramResult result = Run({});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines,
            Lines({"The photo in jpegPhoto is no JPEG, PNG or GIF picture whose header can be read "
                   "and counts as empty"}));
  EXPECT_EQ(server.EntrySearchCount() - searchesBefore, 1);  // the photos came with the rest

  EXPECT_EQ(ReadFile(Signatures() + "acme.htm"),
            "<p class=MsoNormal>Signature Tester</p>\r\n"
            "<p class=MsoNormal><span><img width=24 height=18\r\n"
            "src=\"acme_files/thumbnailPhoto.png\" alt=\"Signature Tester\"></span><o:p></o:p></p>\r\n");
  EXPECT_EQ(Companion(),
            (std::map<std::string, std::string>{{"thumbnailPhoto.png", sample_pictures::Png()}}));
  EXPECT_EQ(ReadFile(Signatures() + "acme.rtf"),
            "{\\rtf1 Signature Tester\\par\r\n{\\pict\\pngblip\\picw24\\pich18\\picwgoal360\\pichgoal270 " +
                sample_pictures::Hex(sample_pictures::Png()) + "}\\par\r\n}\r\n");
  EXPECT_EQ(ReadFile(Signatures() + "acme.txt"), "Signature Tester\r\n");
  // Nothing was written into the template.
  EXPECT_FALSE(std::filesystem::exists(templateDir_ / "acme_files"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(templateDir_), {}), 3);

  // The next logon finds the same photo: nothing changes.
  const ProgramResult again = Run({});
  EXPECT_EQ(again.exitCode, 0);
  std::vector<std::string> unchanged =
      Later(Lines({"The photo in jpegPhoto is no JPEG, PNG or GIF picture whose header can be read and "
                   "counts as empty"}));
  unchanged.erase(unchanged.begin() + 7, unchanged.begin() + 11);
  unchanged.insert(unchanged.begin() + 7, "Signature unchanged");
  unchanged.back() = "Nothing changed";
  EXPECT_EQ(again.lines, unchanged);
}

// Another entry of the same account (found by uid) holds JPEGs, baseline and progressive.
TEST_F(PhotoRun, JpegsKeepTheirExtensionAndAreEmbeddedAsJpeg) {
  const ProgramResult result = Run({"/SEARCH:uid"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines, Lines());
  EXPECT_EQ(ReadFile(Signatures() + "acme.htm"),
            "<p class=MsoNormal>Photographer</p>\r\n"
            "<p class=MsoNormal><span><img width=24 height=18\r\n"
            "src=\"acme_files/thumbnailPhoto.jpg\" alt=\"Photographer\"></span><o:p></o:p></p>\r\n"
            "<p class=MsoNormal><img src=\"acme_files/jpegPhoto.jpg\"></p>\r\n");
  EXPECT_EQ(Companion(),
            (std::map<std::string, std::string>{{"jpegPhoto.jpg", sample_pictures::ProgressiveJpeg()},
                                                {"thumbnailPhoto.jpg", sample_pictures::BaselineJpeg()}}));
  const std::string rtf = ReadFile(Signatures() + "acme.rtf");
  const std::string jpegGroup = "{\\pict\\jpegblip\\picw24\\pich18\\picwgoal360\\pichgoal270 ";
  EXPECT_EQ(rtf, "{\\rtf1 Photographer\\par\r\n" + jpegGroup +
                     sample_pictures::Hex(sample_pictures::BaselineJpeg()) + "}\\par\r\n" + jpegGroup +
                     sample_pictures::Hex(sample_pictures::ProgressiveJpeg()) + "}\\par\r\n}\r\n");
  EXPECT_EQ(ReadFile(Signatures() + "acme.txt"), "Photographer\r\n");  // a conditional photo line never shows
}

// Another entry of the same account (found by employeeType) holds a photo over 1 MB and
// bytes that are no picture: both warn, and every photo unit goes.
TEST_F(PhotoRun, OversizedAndUnreadablePhotosWarnAndCountAsEmpty) {
  const ProgramResult result = Run({"/SEARCH:employeeType"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines,
            Lines({"The photo in thumbnailPhoto is no JPEG, PNG or GIF picture whose header can be "
                   "read and counts as empty",
                   "The photo in jpegPhoto is over 1 MB and counts as empty"}));
  EXPECT_EQ(ReadFile(Signatures() + "acme.htm"), "<p class=MsoNormal>Oversized</p>\r\n");
  EXPECT_EQ(ReadFile(Signatures() + "acme.rtf"), "{\\rtf1 Oversized\\par\r\n}\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(Signatures() + "acme_files"));
  EXPECT_TRUE(Companion().empty());
}

// An empty "VALUE-" switch says the user has no photo, whatever the directory holds;
// the picture an earlier run deployed goes.
TEST_F(PhotoRun, EmptyValueSwitchMeansNoPhoto) {
  ASSERT_EQ(Run({}).exitCode, 0);
  ASSERT_EQ(Companion().size(), 1u);
  const ProgramResult result = Run({"/VALUE-thumbnailPhoto:", "/VALUE-jpegPhoto:"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines, Later(Lines()));
  EXPECT_EQ(ReadFile(Signatures() + "acme.htm"), "<p class=MsoNormal>Signature Tester</p>\r\n");
  EXPECT_EQ(ReadFile(Signatures() + "acme.rtf"), "{\\rtf1 Signature Tester\\par\r\n}\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(Signatures() + "acme_files"));
  EXPECT_TRUE(Companion().empty());
}

}  // namespace

namespace {

// A preview deploys the picture into its own folder and names the photo's type and size
// in place of its bytes; the user's signature folder stays untouched.
TEST_F(PhotoRun, PreviewShowsThePictureAndWritesItIntoThePreviewFolder) {
  const std::filesystem::path preview = home_.home() / "preview";
  const ProgramResult result = Run({"/SEARCH:uid", "/PREVIEW:" + preview.string()});
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_GE(result.lines.size(), 4u);
  EXPECT_EQ(result.lines.back(), "Preview written to " + preview.string());
  const std::vector<std::string> photoLines(result.lines.end() - 4, result.lines.end() - 1);
  EXPECT_EQ(photoLines,
            (std::vector<std::string>{
                "%title% = Photographer  (from directory)",
                "%thumbnailPhoto% = JPEG picture 24 x 18, " +
                    std::to_string(sample_pictures::BaselineJpeg().size()) + " bytes  (from directory)",
                "%jpegPhoto% = JPEG picture 24 x 18, " +
                    std::to_string(sample_pictures::ProgressiveJpeg().size()) + " bytes  (from directory)"}))
      << testing::PrintToString(result.lines);
  EXPECT_EQ(ReadFile(preview / "acme" / "acme_files" / "thumbnailPhoto.jpg"),
            sample_pictures::BaselineJpeg());
  EXPECT_FALSE(std::filesystem::exists(Signatures()));
}

}  // namespace
