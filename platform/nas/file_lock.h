// The NAS's file locks, as its system library offers them (a stand-in, in
// the library's shape: `mode` selects what the library's other callers
// use; ours pass 0), and T_FILE_LOCK, our guard that holds one for a
// scope: whatever way the scope ends, the lock is released, so no path of
// a request releases by hand.
#ifndef PLATFORM_NAS_FILE_LOCK_H_
#define PLATFORM_NAS_FILE_LOCK_H_

#include "text/require.h"

// Takes the exclusive lock of `path` (a NAS path; a companion file in
// /var/lock/nas, so the data file may be missing or replaced by rename).
// Waits up to 3 s for another holder, in this process as in any other: a
// caller that must hold a lock across several steps hands its guard on
// instead of taking the lock again (conf/kvx_conf.h). Returns 0 and stores
// a handle, or non-zero with `handle` unchanged.
// Fails without touching anything in the lock directory when that is a
// link, or others than its owner may write it, or (unless this is root)
// it belongs to neither root nor this user; fails when the lock file is
// not a regular file (a link, a FIFO).
// REQUIRES: mode == 0, handle == -1.
int Get_File_Lock(const char* path, int mode, int& handle);

// Gives up one handle and sets it to -1. The lock ends when no handle of it
// is open any more in any process (a forked child keeps its copy).
void Release_File_Lock(int& handle);

class T_FILE_LOCK {
 public:
  T_FILE_LOCK() = default;
  ~T_FILE_LOCK() { Release(); }
  T_FILE_LOCK(const T_FILE_LOCK&) = delete;
  T_FILE_LOCK& operator=(const T_FILE_LOCK&) = delete;

  // Takes the lock of the NAS path `path`; false when it cannot be had
  // (Get_File_Lock's contract). REQUIRES: !Held().
  bool Take(const char* path) {
    REQUIRE(!Held());
    return Get_File_Lock(path, 0, m_nHandle) == 0;
  }

  // Releases the lock when it is held.
  void Release() {
    if (m_nHandle != -1) Release_File_Lock(m_nHandle);
  }

  bool Held() const { return m_nHandle != -1; }

  // The lock's descriptor, for a child that must keep the lock after this
  // process lets go of it. REQUIRES: Held().
  int Descriptor() const {
    REQUIRE(Held());
    return m_nHandle;
  }

 private:
  int m_nHandle = -1;
};

#endif  // PLATFORM_NAS_FILE_LOCK_H_
