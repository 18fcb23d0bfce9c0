#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

#include "platform/common/stop_guard.h"

namespace kq {

// The advice a second stop request prints, kept where a signal handler (or the console's handler
// thread) can read it without a lock: a fixed buffer that is only read while `ready` is set, and
// written only while it is clear.
class StopAdvice {
 public:
  void Set(std::string_view advice) {
    ready_.store(false);
    const std::size_t length = advice.size() < text_.size() ? advice.size() : text_.size();
    for (std::size_t i = 0; i < length; ++i)
      text_[i] = advice[i];
    length_ = length;
    ready_.store(!advice.empty());
  }
  // The advice, or nothing when none is set or it is being written.
  std::string_view Get() const {
    return ready_.load() ? std::string_view(text_.data(), length_) : std::string_view();
  }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::array<char, 512> text_{};
  std::size_t length_ = 0;
  std::atomic<bool> ready_{false};
};

// The notices' texts as a signal handler reads them: pointers swapped whole, never a copy made in
// the handler.
class StopNotices {
 public:
  void Set(const StopTexts& texts) {
    heldBack_.store(texts.heldBack);
    stopped_.store(texts.stopped);
    beforeAdvice_.store(texts.beforeAdvice);
  }
  std::string_view HeldBack() const { return heldBack_.load(); }
  std::string_view Stopped() const { return stopped_.load(); }
  std::string_view BeforeAdvice() const { return beforeAdvice_.load(); }

 private:
  static_assert(std::atomic<const char*>::is_always_lock_free);
  std::atomic<const char*> heldBack_{kStopHeldBackText};
  std::atomic<const char*> stopped_{kStoppedText};
  std::atomic<const char*> beforeAdvice_{"; "};
};

}  // namespace kq
