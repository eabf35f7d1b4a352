/*
 * Fills a caller's buffer from the kernel: System_Env().Get_Random first, then the random
 * character device when that fails. Both loops retry after EINTR and accept short reads by moving
 * the pointer on.
 */
#include "standin/random_bytes.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_env.h"

namespace {

const char kRandomDevice[] = "/dev/urandom";

bool Fill_From_System_Call(unsigned char* p, size_t size) {
  while (size > 0) {
    ssize_t n = System_Env().Get_Random(p, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero or negative count that is not an interruption ends the attempt, so the loop cannot
    // spin on a source that returns nothing.
    if (n <= 0) return false;
    p += n;
    size -= n;
  }
  return true;
}

// The character device only: a file put in its place gives no randomness.
bool Fill_From_Device(unsigned char* p, size_t size) {
  int fd = open(kRandomDevice, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
  while (ok && size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
    } else {
      p += n;
      size -= n;
    }
  }
  close(fd);
  return ok;
}

}  // namespace

int Read_Random_Bytes(void* buffer, size_t size) {
  unsigned char* p = static_cast<unsigned char*>(buffer);
  // The device fallback starts again at the buffer's start with the full size, because each helper
  // gets p and size by value.
  return Fill_From_System_Call(p, size) || Fill_From_Device(p, size) ? 0 : -1;
}
