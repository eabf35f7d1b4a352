// A copy of the request process that outlives the request, for work that
// must go on after the response (the library scan).
#ifndef PLATFORM_DETACHED_CHILD_H_
#define PLATFORM_DETACHED_CHILD_H_

// Flushes standard output and forks. The child starts a session of its own,
// so nothing sent to the request's process group reaches it; it has
// descriptors 0, 1 and 2 on /dev/null and no other descriptor but
// `keep_fd`. It runs `prepare`, then lets the parent go on, then runs
// `work` and ends with _exit(0); it never returns.
// The parent gets the child's process id once `prepare` has ended in the
// child (or the child has died), or -1 when no child could be made.
// REQUIRES: keep_fd > 2, or -1 for none.
int Fork_Detached_Child(int keep_fd, void (*prepare)(), void (*work)());

#endif  // PLATFORM_DETACHED_CHILD_H_
