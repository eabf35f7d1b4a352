// The NAS's volume check, as its system library offers it (a stand-in, in
// the library's shape).
#ifndef PLATFORM_NAS_VOLUME_H_
#define PLATFORM_NAS_VOLUME_H_

// 1 when the file system holding `dir` is mounted read-only, 0 when it is
// writable, -1 on error.
int Is_File_System_Readonly(const char* dir);

#endif  // PLATFORM_NAS_VOLUME_H_
