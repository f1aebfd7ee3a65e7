// Writes a command line that the program's splitting rule (text::SplitCommandLine)
// reads back as the given arguments. Header-only, so that the Windows test support and
// the fuzz targets use the same joiner without linking the test support library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// `argument` as it stands on the command line: in double quotes when it is empty or
// holds a character up to 32 (which would otherwise separate it). The rule removes
// every quote, so an argument cannot carry one: that throws std::invalid_argument.
inline std::string QuotedArgument(const std::string& argument) {
  if (argument.find('"') != std::string::npos) {
    throw std::invalid_argument("an argument cannot hold a double quote: " + argument);
  }
  const bool needsQuotes = argument.empty() || std::any_of(argument.begin(), argument.end(), [](char c) {
                             return static_cast<unsigned char>(c) <= 32;
                           });
  return needsQuotes ? "\"" + argument + "\"" : argument;
}

// The arguments, each quoted as needed, separated by single blanks.
inline std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += QuotedArgument(arguments[i]);
  }
  return line;
}
