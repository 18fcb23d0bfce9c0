#pragma once

#include <string>
#include <string_view>

#include "app/program_version.h"
#include "ports/window_system.h"

namespace kq {

inline constexpr std::string_view kAboutCaption = "About TVR-KD27QX FW Update Tool";
inline constexpr std::string_view kAboutProductFormat = "FW Update Tool for TVR-KD27QX %s";
inline constexpr std::string_view kAboutNoticeText = "Copyright (C) Quintrel Technology Inc.";
inline constexpr std::string_view kAboutLicenceText = "All rights reserved.";

// The About box: the product line with the program's version and two fixed lines. Its caption and
// texts come from here, so it looks the same in every language. It closes before it is shown when
// the program's version cannot be read.
class CAboutDlg final : public DialogLogic {
 public:
  explicit CAboutDlg(const ProgramVersionSource& versionSource) : versionSource_(versionSource) {}

  int OnInitDialog(DialogWindow& window) override;

  const std::string& ProductLine() const { return m_productLine; }
  const std::string& NoticeLine() const { return m_noticeLine; }
  const std::string& LicenceLine() const { return m_licenceLine; }

 private:
  // Moves the three lines into the static texts 1001, 1002 and 1003.
  void DoDataExchange(DialogWindow& window);

  const ProgramVersionSource& versionSource_;
  std::string m_productLine;
  std::string m_noticeLine;
  std::string m_licenceLine;
};

}  // namespace kq
