/* Starts programs as a web server starts a CGI program (standard input from
 * a file or /dev/null, standard output to /dev/null, this process's
 * environment) and reports what they cost. Used by scripts/bench.
 *
 *   spawn_pairs pairs RUNS FLOOR PROGRAM [INPUT]
 *     runs FLOOR and PROGRAM RUNS times each, in pairs whose order
 *     alternates, and prints the median wall time of each in microseconds
 *     and the median of the pairs' ratios PROGRAM / FLOOR.
 *   spawn_pairs peak PROGRAM [INPUT]
 *     runs PROGRAM once and prints its peak resident memory in KiB. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

static double Now_Us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

/* Runs the program to its end; its wall time in microseconds, or exits on
 * failure. Stores its peak memory in *peak_kib when peak_kib is not null. */
static double Run(const char *program, const char *input, long *peak_kib) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input ? input : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  char *argv[] = {(char *)program, NULL};
  pid_t pid;
  int status;
  struct rusage usage;
  const double start = Now_Us();
  if (posix_spawn(&pid, program, &fa, NULL, argv, environ) != 0) {
    fprintf(stderr, "spawn_pairs: cannot start %s\n", program);
    exit(1);
  }
  if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "spawn_pairs: %s failed\n", program);
    exit(1);
  }
  const double took = Now_Us() - start;
  posix_spawn_file_actions_destroy(&fa);
  if (peak_kib) *peak_kib = usage.ru_maxrss;
  return took;
}

static int Compare(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return x < y ? -1 : x > y;
}

static double Median(double *values, int count) {
  qsort(values, count, sizeof *values, Compare);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char **argv) {
  if (argc >= 5 && strcmp(argv[1], "pairs") == 0) {
    const int runs = atoi(argv[2]);
    const char *input = argc > 5 ? argv[5] : NULL;
    if (runs < 1) return 2;
    double *floor = malloc(runs * sizeof *floor), *program = malloc(runs * sizeof *program),
           *ratio = malloc(runs * sizeof *ratio);
    /* One pair first to warm the caches, not counted. */
    Run(argv[3], input, NULL);
    Run(argv[4], input, NULL);
    for (int i = 0; i < runs; ++i) {
      if (i % 2 == 0) {
        floor[i] = Run(argv[3], input, NULL);
        program[i] = Run(argv[4], input, NULL);
      } else {
        program[i] = Run(argv[4], input, NULL);
        floor[i] = Run(argv[3], input, NULL);
      }
      ratio[i] = program[i] / floor[i];
    }
    printf("%.1f %.1f %.3f\n", Median(floor, runs), Median(program, runs), Median(ratio, runs));
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "peak") == 0) {
    long peak = 0;
    Run(argv[2], argc > 3 ? argv[3] : NULL, &peak);
    printf("%ld\n", peak);
    return 0;
  }
  fprintf(stderr, "usage: spawn_pairs pairs RUNS FLOOR PROGRAM [INPUT] | peak PROGRAM [INPUT]\n");
  return 2;
}
