// Whether a directory lies on a volume mounted read-only.
#include <sys/statvfs.h>

#include "platform/fault_injection.h"
#include "platform/nas_system.h"

int Is_File_System_Readonly(const char* dir) {
  int injected;
  if (Fault_Due(FAULT_IS_FILE_SYSTEM_READONLY, injected)) return injected;
  if (!dir || dir[0] != '/') return -1;
  struct statvfs info;
  if (statvfs(Nas_Path(dir).c_str(), &info) != 0) return -1;
  return (info.f_flag & ST_RDONLY) ? 1 : 0;
}
