// The gallery of a published folder, its index.html: one page an admin opens from a
// share or an internal web server to look through every user's signature before a
// rollout. The page itself is src/main/gallery.html, compiled in; the folder's
// index.json is written into it, so that the page needs no request to find the users.
#pragma once

#include <string>
#include <string_view>

// The gallery page holding `indexJson` (the text of index.json, valid JSON) in its
// data element. In that copy every "<", ">" and "&" is written as a \u escape, which
// JSON reads as the same character: a directory value such as "</script>" can then
// neither end the element nor start markup, and the data parses back to `indexJson`.
std::string GalleryPage(std::string_view indexJson);
