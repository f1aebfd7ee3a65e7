// Deploying a template and rewriting its files as an update run does (the same calls as
// the main object's stages, with a directory that knows nothing), with the application
// data folder in a throwaway folder.
#include <gtest/gtest.h>

#include <optional>

#include "quibutil/quibutil.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "signature/signature_folders.h"
#include "signature/staged_signature.h"
#include "support/posix/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

class RewriteSignatureFiles : public ::testing::Test {
 protected:
  TempDir root;
  ScopedEnvironment dataHome{"XDG_DATA_HOME", root.sub("data")};
  const std::string signatures = root.sub("data") + "/microsoft/signatures/";
  std::vector<std::string> rewritten;

  // Deploys the template at `templatePath` and rewrites its files with `switches`, the
  // defaults file root/Pennrove.ini and an empty directory.
  void Update(const std::string& templatePath, const std::vector<std::string>& switches) {
    std::vector<std::string> arguments = {"pennrove"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    const TQuibUtil quibUtil(arguments);
    const auto valueSwitch = [&](const std::string& name) -> std::optional<std::string> {
      const SwitchResult given = quibUtil.FindSwitch("VALUE-" + name);
      return given.found ? std::optional(given.value) : std::nullopt;
    };
    const TDefaultsFile defaults(root.sub("Pennrove.ini"));
    const auto noDirectory = [](const std::string&) { return std::string(); };
    const std::string name = std::filesystem::path(templatePath).filename().string();
    LineBuffer buffer;
    signature::StagedSignature staged(templatePath, signature::SignatureFolder(""));
    for (const char* extension : signature::kSignatureExtensions) {
      const std::string file = staged.Folder() + name + extension;
      if (!std::filesystem::exists(file)) continue;
      rewritten.push_back(name + extension);
      signature::RewriteFile(file, buffer, [&](const std::string& placeholder) {
        return signature::ResolveValue(placeholder, valueSwitch, noDirectory, defaults);
      });
    }
    staged.Commit();
  }
};

TEST_F(RewriteSignatureFiles, TemplateWithOnlyAnHtmFileRewritesThatOne) {
  WriteFile(root.sub("templates/solo/solo.htm"), "<p>%displayName%\t</p>   \n<p>%company%</p>\n");
  WriteFile(root.sub("Pennrove.ini"), "[DefaultValues]\ncompany=Acme Ltd\n");
  Update(root.sub("templates/solo"), {"/VALUE-displayName:Jane Doe"});
  EXPECT_EQ(rewritten, std::vector<std::string>{"solo.htm"});
  EXPECT_EQ(ReadFile(signatures + "solo.htm"), "<p>Jane Doe  </p>\r\n<p>Acme Ltd</p>\r\n");
}

TEST_F(RewriteSignatureFiles, SampleTemplateComesBackFilledInAllThreeForms) {
  WriteFile(root.sub("Pennrove.ini"), "[DefaultValues]\ncompany=Acme Ltd\nl=Springfield\n");
  Update(PENNROVE_SOURCE_DIR "/examples/acme",
         {"/VALUE-displayName:Jane Doe", "/VALUE-title:Engineer", "/VALUE-department:R&D",
          "/VALUE-telephoneNumber:+44 20 7946 0001", "/VALUE-mobile:", "/VALUE-mail:jdoe@corp.example",
          "/VALUE-streetAddress:1 Example Street", "/VALUE-postalCode:AB1 2CD"});
  EXPECT_EQ(rewritten, (std::vector<std::string>{"acme.htm", "acme.rtf", "acme.txt"}));
  EXPECT_EQ(ReadFile(signatures + "acme.txt"),
            "Jane Doe\r\n"
            "Engineer | R&D\r\n"
            "Acme Ltd\r\n"
            "Phone:  +44 20 7946 0001\r\n"
            "E-mail:  jdoe@corp.example\r\n"
            "1 Example Street, AB1 2CD Springfield\r\n");
  const std::string htm = ReadFile(signatures + "acme.htm");
  EXPECT_NE(htm.find("<a href=\"mailto:jdoe@corp.example\">jdoe@corp.example</a>"), std::string::npos);
  EXPECT_NE(htm.find("width=\"100%\"\r\n style='width:100.0%;"), std::string::npos)
      << "a lone percent sign on a line stays";
  EXPECT_EQ(htm.find("%displayName%"), std::string::npos);
  EXPECT_EQ(htm.find("Mobile:"), std::string::npos) << "the empty mobile number's paragraph goes";
  const std::string rtf = ReadFile(signatures + "acme.rtf");
  EXPECT_NE(rtf.find("\\b Jane Doe\\b0\\par\r\n"), std::string::npos);
  EXPECT_NE(rtf.find("0001\\par\r\n\\cf0 jdoe"), std::string::npos)
      << "the empty mobile number's paragraph goes";
  EXPECT_EQ(ReadFile(signatures + "acme_files/image001.png"),
            ReadFile(PENNROVE_SOURCE_DIR "/examples/acme/acme_files/image001.png"));
}

}  // namespace
