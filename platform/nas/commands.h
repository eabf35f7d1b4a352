// The NAS's commands, as its system library offers them (a stand-in, in
// the library's shape): command lines run through /bin/sh -c, processes
// started with posix_spawn, so the request process is never copied. The
// arguments that look unused (`unused1` and `unused2` of
// Open_Command_Line_Pipe, `options`, `timeout` and `unused` of
// Wait_Child_Process) select what the library's other callers use; ours
// pass the values stated below.
#ifndef PLATFORM_NAS_COMMANDS_H_
#define PLATFORM_NAS_COMMANDS_H_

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

#endif  // PLATFORM_NAS_COMMANDS_H_
