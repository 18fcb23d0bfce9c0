#pragma once

#include <string_view>

namespace kq {

enum class MessageBoxIcon { kNone, kError };

// Modal message boxes owned by the main window, callable from any thread; each call returns
// when the user has closed the box. An empty caption lets the window system show the
// application's name. Texts are UTF-8.
class MessageBoxHost {
 public:
  virtual ~MessageBoxHost() = default;
  virtual void ShowMessageBox(std::string_view text, std::string_view caption,
                              MessageBoxIcon icon) = 0;
  // A question box with Yes and No buttons; true only when the user chose Yes. A host with nobody
  // to ask answers No.
  virtual bool AskYesNo(std::string_view /*text*/, std::string_view /*caption*/) { return false; }
};

}  // namespace kq
