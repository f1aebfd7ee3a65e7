// A signature page's pictures named by where they lie on the disk. Outlook finds a
// page's companion files beside the page (src="acme_files/image001.png"); Thunderbird
// reads a signature page as text and inserts it into the message, where such a path
// means nothing, so a page deployed for it names each picture by an absolute file URL.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace signature {

// The file URL of the folder `folder` (an absolute path of this program's text, UTF-8,
// with either separator), with its trailing "/": "/home/jo/x" gives
// "file:///home/jo/x/", "C:\Users\Jo\x" gives "file:///C:/Users/Jo/x/". Every byte
// but ASCII letters, digits, "-._~/" and a drive's ":" is percent-encoded, so the URL
// is ASCII and holds nothing markup would read.
std::string FolderUrl(const std::string& folder);

// `page` (the bytes of a web page, in any ASCII-compatible encoding) with the src of
// every <img> tag that holds a relative URL (no scheme, not starting with "/", "\" or
// "#") prefixed with `folderUrl`, found as HtmlTagWalker reads the page; all other
// bytes as they are.
std::string WithAbsolutePictureLinks(std::string_view page, const std::string& folderUrl);

// `page` (the bytes of a web page: 8-bit text, or UTF-16 little-endian after FF FE)
// with every link into the companion folder of the signature `from` ("acme_files/",
// as written or URL-escaped) pointing into that of `to` instead, URL-escaped
// ("acme%20(info%40corp.example)_files/"): a copy of a signature under another name
// keeps its pictures. All other bytes as they are.
std::string WithRenamedCompanionLinks(std::string_view page, const std::string& from, const std::string& to);

// `page` with the src of every <img> tag that holds a relative URL (as above) replaced
// by what `relink` makes of it; all other bytes as they are.
std::string WithPictureLinks(std::string_view page,
                             const std::function<std::string(std::string_view url)>& relink);

}  // namespace signature
