// How a planned setting compares with what is there now, as a preview's lines name it:
// the same words for a registry value and a Thunderbird pref.
#pragma once

template <typename Change>
const char* ChangeName(Change change) {
  switch (change) {
    case Change::New:
      return "new";
    case Change::Changed:
      return "changed";
    case Change::Unchanged:
      return "unchanged";
    case Change::Deleted:
      return "deleted";
  }
  return "";
}
