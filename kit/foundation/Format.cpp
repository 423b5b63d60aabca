/*
 * Expands a format string in one left-to-right pass, copying plain text and replacing each
 * placeholder with the text of a typed argument. The start of each placeholder is remembered, so
 * one that cannot be filled is copied through unchanged. Only a filled placeholder without a
 * position moves on to the next argument.
 */
#include "kit/foundation/Format.h"

#include <cstdio>

namespace kit {
namespace {

// Appends ARG's text to OUT; a string goes in without a copy of its own (a value from a downloaded
// file can be megabytes long).
void appendArgText(std::string& out, const FormatArg& arg) {
  if (auto* i = std::get_if<std::int64_t>(&arg)) {
    out += std::to_string(*i);
  } else if (auto* d = std::get_if<double>(&arg)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", *d);
    out += buf;
  } else {
    out += std::get<std::string>(arg);
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string formatArgs(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  std::size_t room = format.size() + 16;
  for (const auto& arg : args) {
    if (auto* text = std::get_if<std::string>(&arg)) room += text->size();
  }
  out.reserve(room);
  std::size_t nextArg = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    std::size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Optional position: digits followed by '$'.
    std::size_t position = 0;
    bool positional = false;
    // At most four digits are taken, so stoul cannot overflow. Without a '$' after them i stays
    // put: "%5d" comes out as "%5" and then "d".
    std::size_t j = i;
    while (j < format.size() && isDigit(format[j]) && j - i < 4) ++j;
    if (j > i && j < format.size() && format[j] == '$') {
      position = static_cast<std::size_t>(std::stoul(std::string(format.substr(i, j - i))));
      positional = true;
      i = j + 1;
    }
    // Length modifiers.
    while (i < format.size() && (format[i] == 'h' || format[i] == 'l' || format[i] == 'q' || format[i] == 'z')) ++i;
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    char conv = format[i++];
    bool known = conv == 'd' || conv == 'i' || conv == '@' || conv == 's';
    // Position 0 wraps to a huge index here; the test below rejects it before any access.
    std::size_t index = positional ? position - 1 : nextArg;
    if (!known || (positional && position == 0) || index >= args.size()) {
      out.append(format.substr(start, i - start));
      continue;
    }
    // With arguments a and b, "%2$@ %@" gives "b a".
    if (!positional) ++nextArg;
    appendArgText(out, args[index]);
  }
  return out;
}

}  // namespace kit
