#pragma once
// Failure injection for tests: failures that a test cannot cause for real (a permission
// denial while running as root, a shell call that fails). Backends consult it first.
#include <functional>
#include <string_view>

#include "platform/error.h"

namespace platform::fault {

enum class Op {
  openDir,          // openDir, openDirAt (path or name)
  listDir,          // listDir
  removeFile,       // removeFileAt (name); on Windows also before a read-only file's second attempt
  removeDir,        // removeDirAt (name)
  writeFile,        // writeFileDurable, createScratchFile (path)
  rename,           // renameReplace (destination)
  queryRecycleBin,  // queryRecycleBin, listRecycleBin ("")
  emptyRecycleBin,  // emptyRecycleBin ("")
  regWrite,         // regSetBinary (the key's full path, "HKEY_LOCAL_MACHINE\...")
  placeholder,      // listFolder (name): any failure lists the entry as a cloud placeholder
  readFile,         // openFileAt (name)
  recycle,          // recycleFile (the file's name): the move to the Recycle Bin fails
  recycleKept,      // recycleFile (the file's name): any failure makes the move succeed but keep the file
  startProcess,     // startProcess (the program as given)
  elevated,         // isElevated (""): a failure is the answer, Errc::denied "not elevated", any other "elevated"
  listProcesses,    // runningProcesses ("")
};

// Returns the failure to report instead of doing the call, or an empty Error.
using Hook = std::function<Error(Op op, std::string_view pathOrName)>;

void setHook(Hook hook);  // an empty hook turns injection off
Error check(Op op, std::string_view pathOrName);

}  // namespace platform::fault
