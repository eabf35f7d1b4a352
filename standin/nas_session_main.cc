// nas-session: creates or deletes a web session in the NAS session store,
// or makes a one-time sign-in link for a new session.
//   nas-session create --user NAME (--admin | --app APP) [--ttl SECONDS]
//   nas-session link --user NAME (--admin | --app APP) [--ttl SECONDS] [--next PATH]
//   nas-session delete ID
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/nas/session_store.h"
#include "platform/nas_path_values.h"
#include "standin/session_writer.h"
#include "standin/signin_token.h"

namespace {

int Usage() {
  fputs("usage: nas-session create --user NAME (--admin | --app APP) [--ttl SECONDS]\n"
        "       nas-session link --user NAME (--admin | --app APP) [--ttl SECONDS] [--next PATH]\n"
        "       nas-session delete ID\n",
        stderr);
  // Status 2 marks bad usage, while failures to write the session or the link return 1.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // delete takes exactly one argument, the session id; any nonzero result from Delete_Session is
  // reported as no such session.
  if (argc == 3 && strcmp(argv[1], "delete") == 0) {
    if (Delete_Session(argv[2]) != 0) {
      fprintf(stderr, "nas-session: no such session\n");
      return 1;
    }
    return 0;
  }
  const bool link = argc >= 2 && strcmp(argv[1], "link") == 0;
  if (argc < 2 || (!link && strcmp(argv[1], "create") != 0)) return Usage();

  std::string user, apps, next = SIGNIN_DEFAULT_NEXT;
  bool admin = false;
  long ttl = 3600;
  // Options may come in any order and may repeat, the last one winning; an option missing its
  // value, or --next under create, reaches the usage text.
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (strcmp(arg, "--user") == 0 && has_value) {
      user = argv[++i];
    } else if (strcmp(arg, "--app") == 0 && has_value) {
      apps = argv[++i];
    } else if (strcmp(arg, "--admin") == 0) {
      admin = true;
    } else if (strcmp(arg, "--ttl") == 0 && has_value) {
      char* end = nullptr;
      ttl = strtol(argv[++i], &end, 10);
      // Trailing characters ("60s") are refused, and so are values of zero or less, an empty
      // argument (read as 0) among them.
      if (*end != '\0' || ttl <= 0) return Usage();
    } else if (link && strcmp(arg, "--next") == 0 && has_value) {
      next = argv[++i];
      if (!Is_Signin_Next(next)) return Usage();
    } else {
      return Usage();
    }
  }
  bool valid_user = !user.empty() && user.find_first_of("\n\r=") == std::string::npos;
  bool valid_apps = apps.find_first_of("\n\r") == std::string::npos;
  // Exactly one of --admin and --app must be given: both together, or neither, is a usage error.
  if (!valid_user || !valid_apps || admin == !apps.empty()) return Usage();

  std::string id;
  // An admin session is stored with an empty app list.
  if (Create_Session(user, admin ? std::string() : apps, ttl, id) != 0) {
    perror("nas-session: cannot write the session");
    return 1;
  }
  if (!link) {
    printf("%s\n", id.c_str());
    return 0;
  }
  std::string token;
  if (Create_Signin_Token(id, next, token) != 0) {
    perror("nas-session: cannot write the sign-in link");
    // A session whose link could not be written is deleted again, so that it is not left behind
    // unused.
    Delete_Session(id);
    return 1;
  }
  // Prints the sign-in path with the token as its query; the page it leads to is the default one
  // unless --next gave another.
  printf("%s?token=%s\n", SIGNIN_URL_PATH, token.c_str());
  return 0;
}
