#pragma once

#include <filesystem>
#include <string_view>

namespace kq::fuzz {

// A directory of this process for the files a fuzz program makes, in /dev/shm when there is one
// (else /tmp): "kq-fuzz-<purpose>-<pid>". libFuzzer ends a process without running exit
// handlers, so nothing removes it at the end; instead, every new one first removes the
// directories that processes no longer running have left behind. Aborts when no directory can
// be made: a fuzz run without it would test nothing.
const std::filesystem::path& ScratchDirectory(std::string_view purpose);

}  // namespace kq::fuzz
