/* The floor of every request's cost: a static C program printing one line. */
#include <stdio.h>
int main(void) {
  puts("{ \"success\": true }");
  return 0;
}
