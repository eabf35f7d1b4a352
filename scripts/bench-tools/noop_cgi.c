/* A CGI program that does nothing but answer, with the settings program's
 * header: what the web server's side of a request costs. */
#include <stdio.h>
int main(void) {
  fputs("Content-Type: application/json; charset=UTF-8\r\nCache-Control: no-store\r\n\r\n"
        "{ \"success\": true }\n", stdout);
  return 0;
}
