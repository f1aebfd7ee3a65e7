// Rewrites the deployed signature files with the user's data.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "signature/inserts.h"
#include "signature/line_buffer.h"
#include "signature/placeholders.h"
#include "signature/signature_format.h"
#include "signature/user_photo.h"

namespace signature {

// The user's photo that a photo placeholder (see IsPhotoAttribute) stands for, by the
// placeholder's name; null when the user has none (or none that may be used).
using PictureLookup = std::function<const Picture*(const std::string& name)>;

// The signature's three forms, in the order a run rewrites them.
inline constexpr std::array<const char*, 3> kSignatureExtensions = {".htm", ".rtf", ".txt"};

// Loads the file at `path` into `buffer`, removes the unit around every conditional
// placeholder %?name% whose value `resolve` gives as empty (see
// RemoveEmptyConditionalUnits), fills every placeholder of every line with `resolve`'s
// value written as text of the file's form (by its extension, see ExpandLine) and
// saves it back, the old file being replaced only once the new one is complete (and
// not flushed to disk: the file is one of a staged signature, which is flushed as a
// whole before it goes live). A web page and rich text keep the encoding they were read
// in (see LineBuffer::LoadFromFile), but 16-bit rich text becomes text of the file code
// page; plain text keeps UTF-8, and is otherwise saved in the file code page when that
// holds all of it, else as UTF-16. Rich text keeps the blanks at its line ends, which
// it does not ignore; the other forms lose them. Throws std::runtime_error on a file
// that cannot be read or written.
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
void RewriteFile(const std::string& path, LineBuffer& buffer, const PlaceholderResolver& resolve,
                 const PictureLookup& pictures = nullptr);

// Receives each line of a rewritten file as it is written, without its line end.
using LineSink = std::function<void(std::u16string_view line)>;

// The same for the lines of a template file that `buffer` holds already, as
// LoadFromFile read them, written as the new file `path` (in a staging folder; it must
// not exist yet) in the encoding they were read in: a deployment reads each template
// file once and writes each signature file once. Each line is written as soon as it is
// filled where the file's form and encoding allow (all but plain text not read as
// UTF-8), so the filled file is not held; the lines of `buffer` are used up. `written`
// gets each line of the new file, in order.
//
// With `inserts`, a placeholder that names an insert stands for the fragment in force,
// the form of the file (InsertFragment::Filled), never for a value: spliced in as
// markup, its lines the file's own; it is empty when no insert of its name is in force
// or the fragment lacks the form, and its conditional unit then goes. The fragment's
// folders are copied into <name>_files/<insert name>/ beside a page or rich text that
// takes it, and a page or rich text that names an insert always gets that companion
// folder, so that the pictures go with the insert.
void WriteRewrittenFile(const std::string& path, LineBuffer& buffer, const PlaceholderResolver& resolve,
                        const PictureLookup& pictures = nullptr, const Inserts* inserts = nullptr,
                        const LineSink& written = nullptr);

}  // namespace signature
