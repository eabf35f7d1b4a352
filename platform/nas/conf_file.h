// The NAS's lookup of an integer in its INI-style configuration files, as
// its system library offers it (a stand-in, in the library's shape). Ours,
// by value and for any text, is platform/ini_file.h.
#ifndef PLATFORM_NAS_CONF_FILE_H_
#define PLATFORM_NAS_CONF_FILE_H_

// Reads an integer `key` of [section] of an INI file. Returns 0 and stores
// the value, or non-zero with *value unchanged.
int Get_Conf_File_Int32_Value(const char* file, const char* section,
                              const char* key, int* value);

#endif  // PLATFORM_NAS_CONF_FILE_H_
