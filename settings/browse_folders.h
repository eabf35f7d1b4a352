// The folders inside a NAS path, for the page's folder picker ("browse").
#ifndef SETTINGS_BROWSE_FOLDERS_H_
#define SETTINGS_BROWSE_FOLDERS_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/nas/cgi_agent.h"
#include "response/status.h"

// The most folders one answer lists.
const size_t MAX_LISTED_FOLDERS = 1000;

struct T_FOLDER_LISTING {
  std::string m_strPath;                  // "/" or "/SHARE/rest", single slashes
  std::vector<std::string> m_vFolders;  // at most MAX_LISTED_FOLDERS
  bool m_bMore = false;                   // there were more
};

// The listing for the virtual path `value`: with no parts, the shares of
// /etc/nas.conf whose directory exists, in file order; else the real
// subfolders (not links, not files) of the folder that the path names,
// walked down from its share's directory without following a link, except
// those whose name starts with "." or "@" (the NAS's own), sorted by their
// bytes. Costs time linear in the entries read (or the shares), at most
// one look at an entry's type where the file system does not store it,
// and memory for MAX_LISTED_FOLDERS names. Fails with 5302 for a value
// that is not plain text or not a virtual path, 5404 "No such folder" for
// a share that the NAS lacks, a folder that is missing, not a directory or
// reached through a link, or a part below the share that starts with "."
// or "@", as no listing shows one.
T_STATUS List_Folders(std::string_view value, T_FOLDER_LISTING& listing);

// Handler of "browse": the listing of `value`, as
// { "success": true, "path": "\/Music", "folders": [ "Jazz" ], "more": false }.
T_STATUS Browse_Folders(O_APP_CGI_AGENT& agent);

#endif  // SETTINGS_BROWSE_FOLDERS_H_
