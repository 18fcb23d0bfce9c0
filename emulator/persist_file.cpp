#include "emulator/persist_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "emulator/status_file.h"

namespace kq {

PersistedStorage ReadPersistFile(const std::string& path, uint64_t storageBytes) {
  PersistedStorage persisted;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::status_known(status) && !std::filesystem::exists(status))
    return persisted;
  persisted.exists = true;
  if (error || !std::filesystem::is_regular_file(status)) {
    persisted.error = path + " is not a readable file";
    return persisted;
  }
  const auto size = std::filesystem::file_size(path, error);
  if (error) {
    persisted.error = "cannot read " + path + " (" + error.message() + ")";
    return persisted;
  }
  if (size != storageBytes) {
    persisted.error = path + " holds " + std::to_string(size) +
                      " bytes, but the reader's storage is " + std::to_string(storageBytes) +
                      " bytes";
    return persisted;
  }
  persisted.bytes.resize(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(persisted.bytes.data()),
          static_cast<std::streamsize>(persisted.bytes.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(persisted.bytes.size())) {
    persisted.bytes.clear();
    persisted.error = "cannot read " + path;
  }
  return persisted;
}

std::string WritePersistFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return "cannot write " + temporary;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return "cannot replace " + path + " (" + error.message() + ")";
  }
  return {};
}

std::unique_ptr<PersistWriter> PersistWriter::Open(const std::string& path,
                                                   std::span<const uint8_t> contents,
                                                   std::string& error) {
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) {
    error = WritePersistFile(path, std::vector<uint8_t>(contents.begin(), contents.end()));
    if (!error.empty())
      return nullptr;
  }
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!file) {
    error = "cannot open " + path + " for writing";
    return nullptr;
  }
  return std::unique_ptr<PersistWriter>(new PersistWriter(path, std::move(file)));
}

PersistWriter::PersistWriter(std::string path, std::fstream file)
    : path_(std::move(path)), file_(std::move(file)) {}

void PersistWriter::Write(uint64_t offset, std::span<const uint8_t> bytes) {
  file_.seekp(static_cast<std::streamoff>(offset));
  file_.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  file_.flush();
  if (!file_ && error_.empty())
    error_ = "cannot write " + path_;
}

void PersistWriter::WriteStatus(uint8_t nonVolatileBits) {
  const std::string error = WriteStatusFile(StatusFilePath(path_), nonVolatileBits);
  if (!error.empty() && error_.empty())
    error_ = error;
}

}  // namespace kq
