// Where listing text goes: the listing file itself, or a buffer that holds one list line's
// output until the area pass knows which outputs it belongs to.
#pragma once

#include <string>
#include <string_view>

class TextSink {
 public:
  virtual void Write(std::string_view text) = 0;

  void Put(char c) { Write(std::string_view(&c, 1)); }
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

 protected:
  TextSink() = default;
  ~TextSink() = default;
  TextSink(const TextSink&) = default;
  TextSink& operator=(const TextSink&) = default;
};

// The text of one list line: a few hundred bytes, kept until it is routed, then cleared.
class LineBuffer final : public TextSink {
 public:
  void Write(std::string_view text) override { text_ += text; }
  std::string_view Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

// Writes everything to `first` and, when there is one, to `second` as well.
class TeeSink final : public TextSink {
 public:
  TeeSink(TextSink& first, TextSink* second) : first_(first), second_(second) {}
  void Write(std::string_view text) override {
    first_.Write(text);
    if (second_ != nullptr) second_->Write(text);
  }

 private:
  TextSink& first_;
  TextSink* second_;
};
