// The NAS's system services, as the NAS's own system libraries offer them:
// file locks, commands, INI lookups, paths, volumes and interfaces. This
// header and its sources stand in for those libraries, so its functions
// and records keep exactly the shapes the libraries give them: the handlers
// built against the NAS's real libraries, with platform/ left out, work as
// they do here. That is why a few things look odd for code of ours:
// - Records keep their reserved bytes: the handlers read fields at the
//   library's byte offsets (checked below), and the library fills records of
//   that size.
// - Arguments that look unused (`mode` of Get_File_Lock, `options`,
//   `timeout` and `unused` of Wait_Child_Process, `unused1` and `unused2` of
//   Open_Command_Line_Pipe, `kind` of Get_Avail_If_Name_List) select what
//   the library's other callers use; our callers pass the values below.
// - The interface list of Get_Avail_If_Name_List is never released, and
//   Get_Abs_Path_From_Virtual_Path hands back malloc'd text that the caller
//   frees: the library's rules for its memory.
// - The record names (_T_NAS_PROP_ and its kind) are the library's own;
//   a leading underscore and capital letter is reserved in C++, but these
//   are the names its headers declare. Our own names never take that form.
// Every absolute path given to these functions is a NAS path
// ("/usr/local/...", "/tmp/..."); it resolves under the system root
// (platform/nas_files.h). Our own helpers are in platform/nas_files.h.
#ifndef PLATFORM_NAS_SYSTEM_H_
#define PLATFORM_NAS_SYSTEM_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

// File offsets, volume sizes and clocks are 64 bits wide on every CPU, so a
// 32-bit build neither fails on a large volume or directory offset
// (EOVERFLOW) nor stops telling time in January 2038. The build defines
// _FILE_OFFSET_BITS=64 and _TIME_BITS=64 for that.
static_assert(sizeof(off_t) == 8, "64-bit file offsets");
static_assert(sizeof(time_t) == 8, "64-bit time");

// Records. Handlers read them at fixed byte offsets, checked below.

struct _T_NAS_PROP_ {
  uint8_t m_reserved0[7];
  uint8_t m_cNetif;  // number of wired interfaces
  uint8_t m_reserved1[280];
};

struct _T_NAS_NETIF_STAT_ {
  uint8_t m_reserved0[16];
  int32_t m_nFlags;  // non-zero: the interface is up
  uint8_t m_reserved1[16];
  char m_szIfName[8];    // system name, NUL-terminated
  char m_szDispName[20]; // display name, NUL-terminated
};

struct _T_WLAN_INFO_ {
  uint8_t m_reserved0[128];
  uint8_t m_bWireless;  // 1: wlan0 is a wireless device
  uint8_t m_bUp;        // non-zero: wlan0 is up
  uint8_t m_reserved1[567];
};

struct _T_IFNAME_NODE_ {
  _T_IFNAME_NODE_* m_pNext;
  void* m_reserved0;
  char* m_pszIfName;
  char* m_pszDispName;
};

static_assert(offsetof(_T_NAS_PROP_, m_cNetif) == 7, "interface count at 7");
static_assert(sizeof(_T_NAS_PROP_) <= 288, "_T_NAS_PROP_ size");
static_assert(offsetof(_T_NAS_NETIF_STAT_, m_nFlags) == 16, "flag at 16");
static_assert(offsetof(_T_NAS_NETIF_STAT_, m_szIfName) == 36, "name at 36");
static_assert(offsetof(_T_NAS_NETIF_STAT_, m_szDispName) == 44, "display at 44");
static_assert(sizeof(_T_NAS_NETIF_STAT_) <= 64, "_T_NAS_NETIF_STAT_ size");
static_assert(offsetof(_T_WLAN_INFO_, m_bWireless) == 128, "wireless at 128");
static_assert(offsetof(_T_WLAN_INFO_, m_bUp) == 129, "up at 129");
static_assert(sizeof(_T_WLAN_INFO_) == 697, "_T_WLAN_INFO_ size");
// The node holds pointers, so its offsets scale with the pointer size:
// 0, 16 and 24 with 8-byte pointers, 0, 8 and 12 with 4-byte ones.
static_assert(offsetof(_T_IFNAME_NODE_, m_pNext) == 0, "next at 0");
static_assert(offsetof(_T_IFNAME_NODE_, m_pszIfName) == 2 * sizeof(void*), "name third");
static_assert(offsetof(_T_IFNAME_NODE_, m_pszDispName) == 3 * sizeof(void*), "display fourth");

// File locks.

// Takes the exclusive lock of `path` (a companion file in /var/lock/nas, so
// the data file may be missing or replaced by rename). Waits up to 3 s for
// another holder, in this process as in any other: a caller that must hold
// a lock across several steps hands its guard on instead of taking the lock
// again (conf/kvx_conf.h). Returns 0 and stores a handle, or non-zero with
// `handle` unchanged.
// Fails without touching anything in the lock directory when that is a
// link, or others than its owner may write it, or (unless this is root)
// it belongs to neither root nor this user; fails when the lock file is
// not a regular file (a link, a FIFO).
// REQUIRES: mode == 0, handle == -1.
int Get_File_Lock(const char* path, int mode, int& handle);

// Gives up one handle and sets it to -1. The lock ends when no handle of it
// is open any more in any process (a forked child keeps its copy).
void Release_File_Lock(int& handle);

// Commands. Command lines run through /bin/sh -c; processes start
// with posix_spawn.

// Formats the command line, runs it with standard input from /dev/null (the
// request's own input is never handed on) and waits. Returns 0 when it ran,
// with `status` the exit code (128 + signal number when a signal ended it);
// non-zero when it could not be run.
int Execute_Command_Line(int& status, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Starts the formatted command with standard input from `in_fd` (-1: from
// /dev/null). Its standard output goes to an anonymous temporary file whose
// descriptor, at offset 0, is stored in *out_fd; a null out_fd sends the
// output to /dev/null. So the command can finish while nobody reads. Stores
// the process id in *pid. Returns 0, or a negative value when it could not
// be started. The unused arguments must be null.
int Open_Command_Line_Pipe(int in_fd, int* unused1, int* pid, int* out_fd,
                           int* unused2, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// Waits for the process `pid` (retrying on EINTR). Stores its status, the
// exit code or 128 + the signal number, so 0 exactly for exit code 0.
// Returns 0, or a negative value on failure with `status` unchanged.
// REQUIRES: options == 0, timeout == -1, unused == nullptr.
int Wait_Child_Process(int pid, int options, int timeout, int& status,
                       int* unused);

// Configuration and volumes.

// Reads an integer `key` of [section] of an INI file. Returns 0 and stores
// the value, or non-zero with *value unchanged.
int Get_Conf_File_Int32_Value(const char* file, const char* section,
                              const char* key, int* value);

// Converts "/SHARE" or "/SHARE/rest" to the share's absolute path (section
// [Shares] of /etc/nas.conf) with the rest appended, repeated slashes
// collapsed and a trailing slash dropped. Returns 0 and stores a malloc'd
// text in *abs_path (the caller frees it), or non-zero with *abs_path
// unchanged for an empty or relative path, a "." or ".." component, a control
// character, or a share that the table lacks or maps to no absolute path.
int Get_Abs_Path_From_Virtual_Path(const char* virtual_path, char** abs_path);

// 1 when the file system holding `dir` is mounted read-only, 0 when it is
// writable, -1 on error.
int Is_File_System_Readonly(const char* dir);

// Network interfaces, from /sys/class/net and [Network] of /etc/nas.conf.

// Fills the interface count. Returns 0.
int Lookup_Nas_Info(_T_NAS_PROP_& prop);

// Fills the record of interface `index` (0 to count - 1, in name order).
// Returns 0, or non-zero (record zeroed) for an index out of range.
int Lookup_Nas_Netif_Info(int index, _T_NAS_NETIF_STAT_& stat);

// -1 when there is no wlan0; otherwise 0 with byte 128 set to 1 when wlan0 is
// wireless and byte 129 set to 1 when it is up.
// REQUIRES: *info zeroed.
int Get_Wlan_Info(_T_WLAN_INFO_* info);

// Builds a list of the interfaces that are up, in record order, then wlan0
// as "Wifi1" when it is wireless and up. The list is never released.
// REQUIRES: kind == 1, *head == nullptr.
int Get_Avail_If_Name_List(int kind, _T_IFNAME_NODE_** head);

#endif  // PLATFORM_NAS_SYSTEM_H_
