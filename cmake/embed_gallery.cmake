# Turns the gallery page (src/main/gallery.html) into C++ for the program:
#   cmake -DINPUT=<gallery.html> -DOUTPUT=<file.inc> -P embed_gallery.cmake
# The page's one plain <script> element gets its SHA-256 hash into the page's
# Content-Security-Policy (in place of @SCRIPT_HASH@), so that no other script can run
# in it; the page is then split at @INDEX_JSON@, where a publish writes its data, into
# two string literals, kGalleryPageHead and kGalleryPageTail. Line ends are made LF
# first: browsers hash a script's text after turning CR LF into LF.
cmake_minimum_required(VERSION 3.20)
file(READ "${INPUT}" page)
string(REPLACE "\r" "" page "${page}")

function(expect_once marker)
  string(FIND "${page}" "${marker}" first)
  string(FIND "${page}" "${marker}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${INPUT} must hold ${marker} exactly once")
  endif()
endfunction()
expect_once("<script>\n")
expect_once("@SCRIPT_HASH@")
expect_once("@INDEX_JSON@")

# The script's text, between its tags.
string(FIND "${page}" "<script>\n" start)
math(EXPR start "${start} + 8")
string(SUBSTRING "${page}" ${start} -1 script)
string(FIND "${script}" "</script>" end)
string(SUBSTRING "${script}" 0 ${end} script)

# Base64 of the hash, as CSP writes it: three bytes (six hex digits) give four characters.
string(SHA256 digest "${script}")
set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
set(hash "")
foreach(at RANGE 0 63 6)
  string(SUBSTRING "${digest}" ${at} 6 chunk)
  string(LENGTH "${chunk}" digits)
  math(EXPR characters "(${digits} * 2 + 2) / 3")
  string(SUBSTRING "${chunk}000000" 0 6 chunk)
  math(EXPR value "0x${chunk}")
  foreach(shift 18 12 6 0)
    if(characters GREATER 0)
      math(EXPR sextet "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${sextet} 1 character)
      string(APPEND hash "${character}")
      math(EXPR characters "${characters} - 1")
    else()
      string(APPEND hash "=")
    endif()
  endforeach()
endforeach()
string(REPLACE "@SCRIPT_HASH@" "sha256-${hash}" page "${page}")

# Each part as a string literal of \x escapes: any byte, no quoting to get wrong.
string(FIND "${page}" "@INDEX_JSON@" split)
string(SUBSTRING "${page}" 0 ${split} head)
math(EXPR split "${split} + 12")
string(SUBSTRING "${page}" ${split} -1 tail)
set(code "// Made by cmake/embed_gallery.cmake from src/main/gallery.html; do not edit.\n")
foreach(part head tail)
  file(WRITE "${OUTPUT}.${part}" "${${part}}")
  file(READ "${OUTPUT}.${part}" bytes HEX)
  file(REMOVE "${OUTPUT}.${part}")
  string(REGEX REPLACE "(..)" "\\\\x\\1" bytes "${bytes}")
  # A line break after every 16 bytes keeps the file readable by tools.
  string(REPEAT "\\\\x.." 16 line)
  string(REGEX REPLACE "(${line})" "\\1\"\n  \"" bytes "${bytes}")
  if(part STREQUAL "head")
    string(APPEND code "constexpr char kGalleryPageHead[] =\n  \"${bytes}\";\n")
  else()
    string(APPEND code "constexpr char kGalleryPageTail[] =\n  \"${bytes}\";\n")
  endif()
endforeach()
# Written only when it changes, so that an unchanged page compiles nothing again.
file(WRITE "${OUTPUT}.new" "${code}")
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")
