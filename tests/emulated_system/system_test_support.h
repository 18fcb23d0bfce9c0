#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/device_list.h"
#include "discovery/enumerate_devices.h"
#include "emulator/emulated_system.h"
#include "emulator/emulator_setup.h"

namespace kq::test {

inline EmulatedReaderSetup ReaderOf(uint8_t chipType, Attachment attachment = Attachment::kSimple) {
  EmulatedReaderSetup reader;
  reader.chipType = chipType;
  reader.attachment = attachment;
  return reader;
}

// A system that the test cannot do without: a setup it cannot build fails the test.
inline std::unique_ptr<EmulatedSystem> MakeSystem(const EmulatorSetup& setup) {
  auto result = EmulatedSystem::Create(setup);
  if (!result.system)
    ADD_FAILURE() << "the setup was refused: " << result.error;
  return std::move(result.system);
}

// A directory of its own for each test, removed with everything in it afterwards.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("kq_emulated_system_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kq::test
