#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ports/state_store.h"
#include "recovery/update_records.h"

namespace kq {

// The journals and backups of a program, together with the state stores they are kept in: the
// program's own store and those it searches too. Opening them tidies the own store of what has
// been kept past its time (set-aside journals, leftovers of cut-off writes): a program opens its
// records once, so this happens once per run, before any record is read.
class OwnedRecords {
 public:
  OwnedRecords(std::unique_ptr<StateStore> own, std::vector<std::unique_ptr<StateStore>> searched);
  OwnedRecords(const OwnedRecords&) = delete;
  OwnedRecords& operator=(const OwnedRecords&) = delete;

  UpdateRecords& records() { return records_; }

 private:
  static std::vector<StateStore*> Pointers(const std::vector<std::unique_ptr<StateStore>>& stores);

  std::unique_ptr<StateStore> own_;
  std::vector<std::unique_ptr<StateStore>> searched_;
  UpdateRecords records_;
};

// The records of the programs of the platform the tool is built for, each platform with a file
// of its own: the running user's state directory and, for a run as root that a user started,
// that user's too; or the directory the user named instead (`directory` not empty). Emulated
// readers keep theirs apart (`subfolder` "emulated"), so that no journal of an emulated reader
// ever meets a real one.
std::unique_ptr<OwnedRecords> MakeStateRecords(std::string_view subfolder,
                                               const std::string& directory = {});

}  // namespace kq
