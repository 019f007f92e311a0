#pragma once
// The folder analysis: the job function of "disk".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/biggest.h"
#include "disk/types.h"
#include "service/job.h"
#include "service/json_io.h"

namespace disk {

struct DiskEntry {
  std::string Name;
  std::string Path;
  std::int64_t Size = 0;
  std::int64_t Files = 0;
  bool IsDir = false;
};

struct DiskResult {
  std::string Root;
  std::int64_t Total = 0;
  std::int64_t Files = 0;
  std::vector<DiskEntry> Children;  // at most 60, largest first
  std::vector<BigFile> Biggest;     // at most 60, largest first
  std::vector<TypeStat> Types;      // largest first
  std::int64_t Denied = 0;
  std::int64_t Elapsed = 0;  // milliseconds
};

service::Json diskResultJSON(const DiskResult& result);  // empty lists as null

inline constexpr const char* looseFilesName = "Files in this folder";

// Walks everything below the folder once, on `threads` walkers (0: the number that
// VANTLE_DISK_THREADS gives, else one per core), and makes its unprotected biggest
// files the recyclable set. Nothing when the folder cannot be opened. The result is the
// same whatever the number of walkers, apart from the elapsed time.
std::optional<DiskResult> analyse(const std::string& path, service::Job& job, unsigned threads = 0);

}  // namespace disk
