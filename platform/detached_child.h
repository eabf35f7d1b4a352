// A copy of the request process that outlives the request, for work that
// must go on after the response (the library scan).
#ifndef PLATFORM_DETACHED_CHILD_H_
#define PLATFORM_DETACHED_CHILD_H_

// Flushes standard output and forks. The child starts a session of its own,
// so nothing sent to the request's process group reaches it; it has
// descriptors 0, 1 and 2 on /dev/null and no other descriptor but
// `keep_fd`. Once it is so, the parent runs `prepare`; when that succeeds,
// the child runs `work` and ends with _exit(0), and otherwise (or when the
// parent dies first) it ends at once. So what `prepare` does is part of
// the request, with its failures, and is done only when there is a child
// to do the work; the child never holds `keep_fd` for work it cannot do.
// Returns the child's process id when it was started on its work, 0 when
// `prepare` failed, or -1 when no child could be made.
// REQUIRES: keep_fd > 2, or -1 for none.
int Fork_Detached_Child(int keep_fd, bool (*prepare)(), void (*work)());

#endif  // PLATFORM_DETACHED_CHILD_H_
