// A file lock of Get_File_Lock held for a scope: whatever way the scope
// ends, the lock is released, so no path of a request releases by hand.
// Our own guard around the NAS's lock functions (platform/nas_system.h),
// which keep their handle shape.
#ifndef PLATFORM_FILE_LOCK_H_
#define PLATFORM_FILE_LOCK_H_

#include "platform/nas_system.h"

class T_FILE_LOCK {
 public:
  T_FILE_LOCK() = default;
  ~T_FILE_LOCK() { Release(); }
  T_FILE_LOCK(const T_FILE_LOCK&) = delete;
  T_FILE_LOCK& operator=(const T_FILE_LOCK&) = delete;

  // Takes the lock of the NAS path `path`; false when it cannot be had
  // (Get_File_Lock's contract). REQUIRES: !Held().
  bool Take(const char* path) { return Get_File_Lock(path, 0, m_nHandle) == 0; }

  // Releases the lock when it is held.
  void Release() {
    if (m_nHandle != -1) Release_File_Lock(m_nHandle);
  }

  bool Held() const { return m_nHandle != -1; }

  // The lock's descriptor, for a child that must keep the lock after this
  // process lets go of it. REQUIRES: Held().
  int Descriptor() const { return m_nHandle; }

 private:
  int m_nHandle = -1;
};

#endif  // PLATFORM_FILE_LOCK_H_
