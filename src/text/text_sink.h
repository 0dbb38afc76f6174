// Where listing text goes: the listing file itself, or a buffer that holds one list line's
// output until the area pass knows which outputs it belongs to.
#pragma once

#include <cstring>
#include <memory>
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
// Its room only grows, so that after the first lines a write is one copy.
class LineBuffer final : public TextSink {
 public:
  void Write(std::string_view text) override {
    if (text.size() > room_ - size_) Grow(text.size());
    if (!text.empty()) std::memcpy(data_.get() + size_, text.data(), text.size());
    size_ += text.size();
  }
  std::string_view Text() const { return {data_.get(), size_}; }
  void Clear() { size_ = 0; }

 private:
  void Grow(std::size_t more);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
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
