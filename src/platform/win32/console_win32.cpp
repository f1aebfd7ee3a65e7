// Standard output on Windows. The lines are UTF-8 inside the program; on a console they
// are written as UTF-16 (WriteConsoleW), so every character shows whatever the code
// page; to a file or a pipe they go in the ANSI code page, which is what programs that
// read the output of a Windows command expect. Line ends are CR LF, as the C runtime's
// text mode wrote them.
#include <windows.h>

#include <streambuf>
#include <string>

#include "platform/console.h"
#include "platform/text.h"
#include "platform/win32/wide_text.h"
#include "text/utf8.h"

namespace platform {

namespace {

// Collects what is written and hands it to the system at each flush.
class ConsoleBuffer : public std::streambuf {
 public:
  ConsoleBuffer() = default;
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;
  ~ConsoleBuffer() override { Emit(); }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) pending_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    return count;
  }

  int sync() override {
    Emit();
    return 0;
  }

 private:
  void Emit() {
    if (pending_.empty()) return;
    std::string text;
    text.reserve(pending_.size() + 8);
    for (const char c : pending_) {
      if (c == '\n') text += '\r';
      text += c;
    }
    pending_.clear();
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(output, &mode)) {
      const std::wstring wide = win32::Wide(text);
      WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
      std::string bytes;
      EncodeAnsi(text::DecodeUtf8Lenient(text), bytes);
      WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
  }

  std::string pending_;
};

}  // namespace

std::ostream& ConsoleOutput() {
  static ConsoleBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

bool ConsoleIsTerminal() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode);
}

std::ostream* ErrorOutput() { return nullptr; }

}  // namespace platform
