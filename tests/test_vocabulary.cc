/*
 * Spells out the exact bytes the program may write: the JSON header and one line per success or
 * error, each ending in a newline, plus the act names in table order and a set of malformed
 * blacklist texts.
 */
#include "tests/test_vocabulary.h"

// Three header lines, then the empty line that closes the header, hence the doubled CRLF at the
// end.
const char CGI_HEADER[] =
    "Content-Type: application/json; charset=UTF-8\r\nCache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n\r\n";

const char SUCCESS_LINE[] = "{ \"success\": true }\n";
// The space before the colon after "scanning" is part of the expected bytes.
const char SCANNING_LINE[] = "{ \"success\": true, \"scanning\" : true }\n";
const char NO_SESSION_LINE[] = "{ \"success\": false, \"error_code\": 5000 }\n";
const char BAD_REQUEST_LINE[] = "{ \"success\": false, \"error_code\": 5301 }\n";
const char BAD_PARAM_LINE[] = "{ \"success\": false, \"error_code\": 5302 }\n";
// Several failures share code 5006 and differ only in error_msg, so tests must compare whole lines
// rather than codes.
const char CONF_FILES_LINE[] =
    "{ \"success\": false, \"error_code\": 5006, \"error_msg\": \"Can't open configure files\" }\n";
const char RECORD_IN_THE_WAY_LINE[] =
    "{ \"success\": false, \"error_code\": 5006, \"error_msg\": \"Can't open configure files: "
    "the commit record CONF.commit cannot be removed\" }\n";
const char DEVICE_LIST_FILES_LINE[] =
    "{ \"success\": false, \"error_code\": 5006, \"error_msg\": \"Can't open IPFILETER files\" }\n";
// Code 5008 likewise covers three different messages.
const char BUILDING_DB_LINE[] =
    "{ \"success\": false, \"error_code\": 5008, \"error_msg\": \"Building Database...\" }\n";
const char NAME_USED_LINE[] =
    "{ \"success\": false, \"error_code\": 5008, \"error_msg\": \"The name has been used\" }\n";
const char PATH_USED_LINE[] =
    "{ \"success\": false, \"error_code\": 5008, \"error_msg\": \"The path has been used\" }\n";
const char RESTART_FAILED_LINE[] =
    "{ \"success\": false, \"error_code\": 5034, \"error_msg\": \"Restart server failed.\" }\n";
const char READONLY_VOLUME_LINE[] =
    "{ \"success\": false, \"error_code\": 5051, \"error_msg\": \"The Base dir of tallowcast is "
    "located at a read-only volume.\" }\n";
const char DEL_FOLDER_LINE[] =
    "{ \"success\": false, \"error_code\": 5401, \"error_msg\": \"Can't del share folder\" }\n";

const char NO_FOLDER_LINE[] =
    "{ \"success\": false, \"error_code\": 5404, \"error_msg\": \"No such folder\" }\n";

// Entries run from wrong shapes (an object, strings in the array, a missing or null ip, a number
// element, bare scalars, a quoted array, a truncated array) to ip strings holding a line break, a
// carriage return, a comma, a tab, an escaped NUL or DEL, or ill-formed UTF-8 bytes, and last an
// ip that is an array; one literal is split after \xAC because a hex escape would otherwise
// swallow the digits after it.
const std::vector<std::string> MALFORMED_BLACKLISTS = {
    "{\"ip\":\"1.2.3.4\",\"enable\":false}",
    "[\"1.2.3.4\"]",
    "[{\"enable\":false}]",
    "[{\"ip\":null,\"enable\":false}]",
    "[{\"ip\":\"1.2.3.4\",\"enable\":false}, 7]",
    "[{\"ip\":\"1.2.3.4\",\"enable\":false},{\"enable\":true}]",
    "not json",
    "1.2.3.4",
    "\"[]\"",
    "5",
    "true",
    "null",
    "[{\"ip\":\"1.2.3.4\",\"enable\":false}",
    "[{\"ip\":\"1.2.3.4\\nserver_name = Evil\",\"enable\":false}]",
    "[{\"ip\":\"1.2.3.4\\r\",\"enable\":false}]",
    "[{\"ip\":\"1.2.3.4,5.6.7.8\",\"enable\":false}]",
    "[{\"ip\":\"1.2.3.4\\t\",\"enable\":true}]",
    "[{\"ip\":\"1.2.3.4\\u0000,5.6.7.8\",\"enable\":false}]",
    "[{\"ip\":\"1.2.3.4\\u007f\",\"enable\":false}]",
    "[{\"ip\":\"1.2.3.4\xC0\xAE\",\"enable\":false}]",
    "[{\"ip\":\"1.2.3.4\xC0\xAC" "5.6.7.8\",\"enable\":false}]",
    "[{\"ip\":[1,2],\"enable\":false}]",
};

const char NO_CHANGE_LINE[] =
    "{ \"success\": false, \"error_code\": 5405, \"error_msg\": \"No such change\" }\n";
const char DAMAGED_CHANGE_LINE[] =
    "{ \"success\": false, \"error_code\": 5406, \"error_msg\": \"The saved settings are "
    "damaged\" }\n";
const char CHANGED_AGAIN_LINE[] =
    "{ \"success\": false, \"error_code\": 5407, \"error_msg\": \"Changed again since\" }\n";
const char CHANGED_SINCE_LINE[] =
    "{ \"success\": false, \"error_code\": 5412, \"error_msg\": \"The settings changed since "
    "they were read\" }\n";

// The fixed bound of 15 means that more names than that would not compile, and fewer would leave
// null pointers at the end.
const char* const ACTS[15] = {"get",         "getsharefolder", "getadvance",    "getlist",
                              "set",         "scan",           "checkname",     "checkpath",
                              "cleandevice", "restart",        "checkscanning", "check_volume",
                              "browse",      "getblacklist",   "serverstatus"};
