/*
 * Reports whether the volume holding an absolute NAS path is read-only, by testing ST_RDONLY in
 * statvfs data from System_Env.
 */
#include "platform/nas/volume.h"

#include <sys/statvfs.h>

#include "platform/nas_files.h"
#include "platform/system_env.h"

int Is_File_System_Readonly(const char* dir) {
  if (!dir || dir[0] != '/') return -1;
  struct statvfs info;
  if (System_Env().Stat_Volume(Nas_Path(dir).c_str(), &info) != 0) return -1;
  return (info.f_flag & ST_RDONLY) ? 1 : 0;
}
