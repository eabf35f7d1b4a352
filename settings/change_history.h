// The history of the configuration's changes ("history"), the way back to
// any of them ("restore") and the undo of one ("revert"); the history
// itself is conf/history.h.
#ifndef SETTINGS_CHANGE_HISTORY_H_
#define SETTINGS_CHANGE_HISTORY_H_

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// Handler of "history". Without `id`: { "success": true, "total": N,
// "changes": [ { "id": 7, "time": 1714557600, "what": [ "name" ] }, ... ] },
// each with "of": N after "what" when it is a restore or revert that took
// entry N back, the kept entries newest first, the page of them that `page` and `limit`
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
// "restore", of `id`), and answers success with the revision written as
// ETag and the entry written as Tallowcast-Change (none when nothing
// changed). `If-Match` is compared under the locks before anything else
// (412, 5412); then 5405 and 5406 as for "history", and nothing written;
// the writer's 5006 and 5302.
T_STATUS Restore(O_APP_CGI_AGENT& agent);

// Handler of "revert" (POST): takes back only what entry `id` changed,
// keeping every later change (settings/take_back.h): from its copies (the
// configuration before it) and the next kept entry's (after it), or the
// current files for the newest. When the current files are exactly those
// after it, the files before it come back byte for byte; otherwise the
// writer writes the current configuration with the change taken out. A
// change of its own (the kinds changed and "revert", of `id`), answered
// as "restore" is; 5407 when something the change touched was changed again
// since, 5401 when no folder would be left, nothing written; 5405 and 5406
// as for "restore" (also for a next entry whose copies are damaged or not
// kept); success without a change when it changed nothing that can be
// taken back.
T_STATUS Revert(O_APP_CGI_AGENT& agent);

#endif  // SETTINGS_CHANGE_HISTORY_H_
