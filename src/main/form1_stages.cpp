// The stages of a run as members of the main object: each one hands the run-wide
// values to the component that does the work.
#include <stdexcept>

#include "main/form1.h"
#include "mailclient/mail_settings.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "signature/signature_folders.h"

void TForm1::OpenDirectory() {
  try {
    ADOConnection1.Open(State.Domain);
  } catch (const std::exception& failure) {
    throw std::runtime_error("Could not connect to directory " + State.Domain + ": " + failure.what());
  }
}

std::string TForm1::LookupAttribute(const std::string& name) {
  return ADOConnection1.LookupAttribute(name, State.SearchAttribute, QuibUtil1.CurrentUserName());
}

std::u16string TForm1::ExpandPlaceholders(const std::u16string& line) {
  const auto lookup = [this](const std::string& attribute) { return LookupAttribute(attribute); };
  return ::ExpandPlaceholders(line, [&](const std::string& name) {
    return ResolvePlaceholder(name, QuibUtil1, lookup, *State.DefaultsFile);
  });
}

void TForm1::DeployTemplate() { ::DeployTemplate(State.TemplatePath, State.TemplateName, out_); }

void TForm1::RewriteSignatureFiles() {
  ::RewriteSignatureFiles(
      SignatureFolder(), State.TemplateName, memo1,
      [this](const std::u16string& line) { return ExpandPlaceholders(line); }, out_);
}

bool TForm1::ExtractSignature(const std::string& switchValue) {
  const std::string name = switchValue.empty() ? "template" : switchValue;
  if (!IsValidSignatureName(name)) {
    Fail("Invalid signature name: " + name);
    return false;
  }
  const SwitchResult path = QuibUtil1.FindSwitch("PATH");
  const std::string destination = path.found ? path.value : QuibUtil1.StartDir() + name;
  if (!::ExtractSignature(name, destination)) {
    Fail("Template Files do not exist");
    return false;
  }
  Print("Signature Extracted");
  return true;
}

void TForm1::RemoveSignatureFiles(const std::string& name) { ::RemoveSignatureFiles(name); }

std::string TForm1::ReadOutlookVersion() { return ::ReadOutlookVersion(*State.Registry); }

void TForm1::ApplyAccountSignatures() {
  ::ApplyAccountSignatures(*State.Registry, State.ProfileName, State.TemplateName,
                           QuibUtil1.FindSwitch("REPLY").found);
}

void TForm1::UpdateCommonSettings() {
  ::UpdateCommonSettings(*State.Registry, State.OutlookVersion, State.TemplateName,
                         QuibUtil1.FindSwitch("FORCE").found, QuibUtil1.FindSwitch("REPLY").found, out_);
}

void TForm1::RemoveSignatureSettings(const std::string& name) {
  ::RemoveSignatureSettings(*State.Registry, State.ProfileName, State.OutlookVersion, name);
}
