// Inserts: a banner, a holiday notice or a campaign line that goes into every signature
// whose template names it (%banner%), for the users and the days it is in force, so
// that a campaign changes no template. The fragment is a small signature of its own (a
// folder holding <folder>.htm, optionally .rtf and .txt, and folders of pictures); each
// signature file takes the fragment of its own form as markup, never as a value's text,
// with the fragment's own placeholders filled for the user and its pictures brought
// into the signature's companion folder.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "signature/placeholders.h"
#include "signature/signature_format.h"

namespace signature {

class InsertFragment {
 public:
  // Reads the fragment of the folder `folder` whose files are named `name`: <name>.htm
  // (required), <name>.rtf and <name>.txt when there, each by the rules of a template
  // file (LineBuffer::LoadFromFile), and notes the folders beside them. Throws
  // std::runtime_error when a file cannot be read ("Could not find insert file: <path>"
  // for a missing page).
  InsertFragment(std::string folder, const std::string& name);

  const std::string& Folder() const { return folder_; }

  // The names of the placeholders of its files, conditional ones included, in order,
  // each file's once.
  std::vector<std::string> PlaceholderNames() const;

  // The lines this fragment puts into a signature file of `format`, filled with
  // `resolve`'s values as a rewrite fills a template (conditional units removed, values
  // written as text of the form; a photo placeholder stands for nothing). Only what a
  // reader sees is taken: a page's body and a rich text's body without its header
  // groups (wrapped in a group of its own, so that its formatting stays inside), with
  // the characters beyond ASCII as references (&#321;, \u321?), which the signature's
  // code page never loses. A relative reference of the page (src, href, background) or
  // a quoted path of the rich text into one of the fragment's folders is prefixed with
  // `folderReference` (the place of the fragment's folders relative to the signature
  // file, "/" separated, unescaped). Without a .txt, the plain text is that of the
  // filled page; without a .rtf there is nothing (`present` false).
  std::vector<std::u16string> Filled(SignatureFormat format, const PlaceholderResolver& resolve,
                                     const std::string& folderReference, bool& present) const;

  // Whether the fragment has a form for a file of `format` (plain text always has one).
  bool HasForm(SignatureFormat format) const;

  // Copies the fragment's folders into `destination` (created when missing).
  void CopyFolders(const std::string& destination) const;
  bool HasFolders() const { return !folders_.empty(); }

 private:
  std::string folder_;
  std::vector<std::u16string> page_;
  std::vector<std::u16string> richText_;
  std::vector<std::u16string> plainText_;
  bool hasRichText_ = false;
  bool hasPlainText_ = false;
  std::vector<std::string> folders_;  // the names of the folders beside the files
};

// The inserts a run knows: every name a rules file gives an insert, and the fragment in
// force for each. A name an insert has is the insert's alone: its placeholder never
// takes a value from a switch, the directory or the defaults file, and is empty while
// no insert of the name is in force.
class Inserts {
 public:
  // Makes `name` an insert's (letter case aside); `fragment` (which must outlive this
  // object) is the one in force, from `source`, or null for none.
  void Add(const std::string& name, const InsertFragment* fragment, std::string source = {});

  bool Names(std::string_view name) const;
  const InsertFragment* InForce(std::string_view name) const;
  // Where the fragment in force for `name` comes from, as Add was told.
  std::string SourceOf(std::string_view name) const;
  bool Empty() const { return byName_.empty(); }

 private:
  struct Entry {
    const InsertFragment* fragment = nullptr;
    std::string source;
  };
  std::map<std::string, Entry, std::less<>> byName_;  // by ASCII lower-cased name
};

}  // namespace signature
