// Rewrites the deployed signature files with the user's data.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "signature/line_buffer.h"
#include "signature/signature_format.h"
#include "signature/user_photo.h"

namespace signature {

// Expands one line of a file of the given form; the line is the expander's to reuse,
// so a line without placeholders can come back as it is, without a copy.
using LineExpander = std::function<std::u16string(std::u16string line, SignatureFormat format)>;

// The user's photo that a photo placeholder (see IsPhotoAttribute) stands for, by the
// placeholder's name; null when the user has none (or none that may be used).
using PictureLookup = std::function<const Picture*(const std::string& name)>;

// The signature's three forms, in the order a run rewrites them.
inline constexpr std::array<const char*, 3> kSignatureExtensions = {".htm", ".rtf", ".txt"};

// Loads the file at `path` into `buffer`, removes the unit around every conditional
// placeholder %?name% whose value is empty (see RemoveEmptyConditionalUnits; a value is
// empty when `expand` turns the placeholder %name% alone into nothing), expands every
// line as text of the file's form (by its extension) and saves it back in the encoding it was read in, the
// old file being replaced only once the new one is complete (and not flushed to disk: the file is one of a
// staged signature, which is flushed as a whole before it goes live). Rich text keeps the blanks at its line
// ends, which it does not ignore; the other forms lose them. Plain text that its 8-bit encoding cannot hold
// is saved as UTF-16. Throws std::runtime_error on a file that cannot be read or written.
//
// With `pictures`, a photo placeholder stands for the user's picture, never for text:
// - web page: inside the src of an <img> tag (the tag may span lines), the picture is
//   written as the file <attribute><extension of its type> into the companion folder
//   <name>_files beside the page (created when missing; <name> is the page's file name
//   without its extension), and the placeholder becomes that file's path relative to
//   the page, URL-escaped; anywhere else it becomes nothing;
// - rich text: the picture embedded (RichTextPicture);
// - plain text: nothing.
// A conditional photo placeholder counts as empty when the user has no picture, in
// rich text also for a GIF, and in plain text always. A web page that names a photo
// gets its companion folder even when there is no picture to write, so that it
// replaces the live one and a picture an earlier run wrote goes with it.
void RewriteFile(const std::string& path, LineBuffer& buffer, const LineExpander& expand,
                 const PictureLookup& pictures = nullptr);

// RewriteFile for a file whose lines `buffer` holds already, as LoadFromFile read them
// from `path` or from the file `path` is a copy of: the rewrite starts from them
// without reading the file again.
void RewriteLoadedFile(const std::string& path, LineBuffer& buffer, const LineExpander& expand,
                       const PictureLookup& pictures = nullptr);

}  // namespace signature
