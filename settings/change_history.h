// The history of the configuration's changes ("history") and the way
// back to any of them ("restore"); the history itself is conf/history.h.
#ifndef SETTINGS_CHANGE_HISTORY_H_
#define SETTINGS_CHANGE_HISTORY_H_

#include "platform/cgi_agent.h"
#include "response/status.h"

// Handler of "history". Without `id`: { "success": true, "total": N,
// "changes": [ { "id": 7, "time": 1714557600, "what": [ "name" ] }, ... ] },
// the kept entries newest first, the page of them that `page` and `limit`
// pick (as "getsharefolder" has them; below 1: 5302). With `id`: that
// entry's members and "before" and "after", the configuration it replaced
// and the one that followed (the next entry's, or the current one for the
// newest), each { "name", "language", "renderer_force_default",
// "now_interface" as "get" and "getadvance" show them, "folders": [ { "name",
// "path" } ], "blocked": [ addresses ] }. An id that is not a positive
// decimal integer or names no kept entry: 5405; a copy it needs damaged:
// 5406. The configuration is read under its locks (its revision is the
// ETag), and its 5006 answer.
T_STATUS Get_History(O_APP_CGI_AGENT& agent);

// Handler of "restore" (POST): puts the configuration of entry `id` back
// as one change, itself an entry of the history (of the kinds changed and
// "restore"), and answers success with the revision written as ETag.
// `If-Match` is compared under the locks before anything else (412, 5412);
// then 5405 and 5406 as for "history", and nothing written; the writer's
// 5006 and 5302.
T_STATUS Restore(O_APP_CGI_AGENT& agent);

#endif  // SETTINGS_CHANGE_HISTORY_H_
