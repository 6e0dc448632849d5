#pragma once
// A cursor over a text held in memory, for the hierarchy animation format: whitespace-separated words
// (as "%s" reads them), numbers, and lines of at most 255 characters (as CInputFile::ReadLine with a
// 256-byte buffer gives them; a longer line arrives in pieces). Counts lines for messages.

#include <cstdlib>
#include <string>
#include <string_view>

class CTextCursor {
 public:
  explicit CTextCursor(std::string_view text) : text_(text) {}

  // The next word; false at the end.
  bool Word(std::string& out) {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) Advance();
    if (pos_ >= text_.size()) return false;
    const size_t begin = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    out.assign(text_.substr(begin, pos_ - begin));
    return true;
  }
  // The next word read as a whole number (a leading number of it, as "%d" reads); false when it is none.
  bool Int(int& out) {
    std::string word;
    if (!Word(word)) return false;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || value < -2147483647L - 1 || value > 2147483647L) return false;
    out = static_cast<int>(value);
    return true;
  }
  bool Float(float& out) {
    std::string word;
    if (!Word(word)) return false;
    char* end = nullptr;
    out = std::strtof(word.c_str(), &end);
    return end != word.c_str();
  }
  // The rest of the current line (without its end), at most 255 characters; false at the end.
  bool Line(std::string& out) {
    if (pos_ >= text_.size()) return false;
    const size_t begin = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\n' && pos_ - begin < 255) ++pos_;
    size_t end = pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') {
      Advance();
      if (end > begin && text_[end - 1] == '\r') --end;
    }
    out.assign(text_.substr(begin, end - begin));
    return true;
  }
  int LineNumber() const { return line_; }

 private:
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  void Advance() {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};
