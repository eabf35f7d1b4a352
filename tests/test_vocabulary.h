// The words every test shares: the CGI header and each answer line as the
// program must write them, spelled out here once (never taken from the
// program's own constants, so a changed message fails a test), and the NAS
// and app paths by the program's own names.
#ifndef TESTS_TEST_VOCABULARY_H_
#define TESTS_TEST_VOCABULARY_H_

#include <string>
#include <vector>

#include "conf/app_paths.h"

// Up to and including the empty line that ends it.
extern const char CGI_HEADER[];

extern const char SUCCESS_LINE[];
extern const char SCANNING_LINE[];         // "scan" while a scanner runs
extern const char NO_SESSION_LINE[];       // 5000
extern const char BAD_REQUEST_LINE[];      // 5301
extern const char BAD_PARAM_LINE[];        // 5302
extern const char CONF_FILES_LINE[];       // 5006 "Can't open configure files"
extern const char RECORD_IN_THE_WAY_LINE[];  // 5006, a commit record that cannot be removed
extern const char DEVICE_LIST_FILES_LINE[];   // 5006 "Can't open IPFILETER files"
extern const char BUILDING_DB_LINE[];      // 5008 "Building Database..."
extern const char NAME_USED_LINE[];        // 5008 "The name has been used"
extern const char PATH_USED_LINE[];        // 5008 "The path has been used"
extern const char RESTART_FAILED_LINE[];   // 5034
extern const char READONLY_VOLUME_LINE[];  // 5051
extern const char DEL_FOLDER_LINE[];       // 5401
extern const char NO_FOLDER_LINE[];        // 5404 "No such folder"
extern const char NO_CHANGE_LINE[];        // 5405 "No such change"
extern const char DAMAGED_CHANGE_LINE[];   // 5406 "The saved settings are damaged"
extern const char CHANGED_AGAIN_LINE[];    // 5407 "Changed again since"
extern const char CHANGED_SINCE_LINE[];    // 5412, with its HTTP status 412

// The values of `act` in the order of the operation table: the twelve,
// then "browse", "getblacklist" and "serverstatus".
extern const char* const ACTS[15];

// `blacklist` texts that are malformed, which the merge refuses and `set`
// answers with the 5301 line, writing nothing: not JSON, not an array, an
// element without an "ip" string, an "ip" that would break KVX.conf's line
// or the list (a line break, a comma, a control character, ill-formed
// UTF-8).
extern const std::vector<std::string> MALFORMED_BLACKLISTS;

#endif  // TESTS_TEST_VOCABULARY_H_
