/*
 * Renders styled spans as plain text or with SGR sequences, where each styled run opens with its
 * own codes and closes with a full reset, so no style carries over into the next span.
 */
#include "base/styled_text.hpp"

namespace nocto {

std::string plain_text(const StyledText& text) {
  std::string out;
  for (const StyledSpan& span : text) {
    out += span.text;
  }
  return out;
}

namespace {

const char* color_code(Color color) {
  switch (color) {
    case Color::red:
      return "31";
    case Color::green:
      return "32";
    case Color::yellow:
      return "33";
    case Color::blue:
      return "34";
    case Color::cyan:
      return "36";
    case Color::none:
      break;
  }
  return nullptr;
}

}  // namespace

[[gnu::hot]] void append_sgr_start(std::string& out, const Style& style) {
  out += "\x1b[";
  // out may already hold text, so the separator depends on what was added after this point. Bold
  // red gives "1;31".
  const std::size_t codes = out.size();
  auto add = [&out, codes](const char* code) {
    if (out.size() > codes) {
      out += ';';
    }
    out += code;
  };
  if (style.bold) {
    add("1");
  }
  if (style.underline) {
    add("4");
  }
  if (const char* code = color_code(style.fg)) {
    add(code);
  }
  out += 'm';
}

std::string sgr_run(const Style& style, std::string_view text) {
  std::string out;
  append_sgr_start(out, style);
  out += text;
  out += kSgrReset;
  return out;
}

std::string ansi_text(const StyledText& text) {
  std::string out;
  for (const StyledSpan& span : text) {
    // Plain spans are copied without any sequence, so a text with no styles comes out the same as
    // from plain_text.
    out += span.style.plain() ? span.text : sgr_run(span.style, span.text);
  }
  return out;
}

}  // namespace nocto
