#include "main/user_values.h"

#include "directory/directory.h"
#include "main/run_options.h"
#include "signature/defaults_file.h"
#include "signature/placeholders.h"
#include "text/ascii.h"

UserValues::UserValues(const RunOptions& options, const TDirectory& directory, const TDefaultsFile& defaults)
    : options_(options), directory_(directory), defaults_(defaults) {}

const std::string& UserValues::Value(const std::string& name) {
  const auto known = values_.find(name);
  if (known != values_.end()) return known->second;
  const auto valueSwitch = [this](const std::string& placeholder) { return options_.Value(placeholder); };
  const auto lookup = [this](const std::string& attribute) { return directory_.ReadAttribute(attribute); };
  return values_.emplace(name, signature::ResolveValue(name, valueSwitch, lookup, defaults_)).first->second;
}

const char* UserValues::Source(const std::string& name) const {
  if (options_.Value(name)) return "/VALUE-";
  const bool inDirectory = signature::IsPhotoAttribute(name) ? !directory_.ReadBinaryAttribute(name).empty()
                                                             : !directory_.ReadAttribute(name).empty();
  if (inDirectory) return "directory";
  return defaults_.Read(name).empty() ? "empty" : "defaults";
}

void UserValues::ReadPhotos(const std::vector<std::string>& names,
                            const std::function<void(const std::string&)>& warn) {
  const auto valueSwitch = [this](const std::string& placeholder) { return options_.Value(placeholder); };
  const auto lookup = [this](const std::string& attribute) {
    return directory_.ReadBinaryAttribute(attribute);
  };
  for (const std::string& name : names) {
    signature::PhotoFault fault = signature::PhotoFault::None;
    photos_[text::AsciiLowerCase(name)] =
        signature::ReadPhoto(signature::ResolveValue(name, valueSwitch, lookup, defaults_), fault);
    if (fault == signature::PhotoFault::TooLarge) {
      warn("The photo in " + name + " is over " + std::to_string(signature::kMaxPhotoBytes / 1024 / 1024) +
           " MB and counts as empty");
    } else if (fault == signature::PhotoFault::Unreadable) {
      warn("The photo in " + name +
           " is no JPEG, PNG or GIF picture whose header can be read and counts as empty");
    }
  }
}

const signature::Picture* UserValues::Photo(const std::string& name) const {
  const auto found = photos_.find(text::AsciiLowerCase(name));
  return found == photos_.end() || !found->second ? nullptr : &*found->second;
}
