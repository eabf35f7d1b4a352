#include "settings/change_history.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "conf/history.h"
#include "conf/kvx_conf.h"
#include "conf/kvx_keys.h"
#include "conf/shown_values.h"
#include "renderer/blacklist.h"
#include "response/json_writer.h"
#include "response/response.h"
#include "settings/get_advance.h"
#include "settings/get_setting.h"
#include "settings/lang_table.h"
#include "settings/take_back.h"

namespace {

T_STATUS No_Such_Change() { return T_STATUS::Error(ERROR_NO_CHANGE); }
T_STATUS Damaged_Change() { return T_STATUS::Error(ERROR_DAMAGED_CHANGE); }

// The entry number of a request's `id`: digits only, at least 1. 0 when it
// is none.
int64_t Id_Param(O_APP_CGI_AGENT& agent) {
  const char* text = agent.Get_Param("id");
  if (!text) return 0;
  const std::string id = text;
  if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return strtoll(id.c_str(), nullptr, 10);
}

// The kept entry `id`, or null.
const T_HISTORY_ENTRY* Find_Entry(const std::vector<T_HISTORY_ENTRY>& entries, int64_t id) {
  for (const T_HISTORY_ENTRY& entry : entries)
    if (entry.m_nId == id) return &entry;
  return nullptr;
}

void Write_Entry_Members(T_JSON_STREAM& out, const T_HISTORY_ENTRY& entry) {
  Json_Key(out, "id");
  Json_Int(out, entry.m_nId);
  Json_Key(out, "time");
  Json_Int(out, entry.m_nTime);
  Json_Key(out, "what");
  Json_Begin(out, '[');
  for (size_t bit = 0; bit < CHANGE_KIND_COUNT; ++bit)
    if (entry.m_nWhat & (1u << bit)) Json_String(out, CHANGE_KIND_WORDS[bit]);
  Json_End(out, ']');
  if (entry.m_nOf > 0) {
    Json_Key(out, "of");
    Json_Int(out, entry.m_nOf);
  }
}

void Write_Configuration(T_JSON_STREAM& out, const T_CONF_VALUES& values) {
  const T_SETTINGS& settings = values.m_mSettings;
  Json_Begin(out, '{');
  Json_Key(out, "name");
  Json_String(out, Setting_Value(settings, KVX_KEY_SERVER_NAME));
  std::string language = Setting_Value(settings, KVX_KEY_LANGUAGE);
  T_Lang_Table::TEV_From_KVX(language);
  Json_Key(out, "language");
  Json_String(out, language);
  Json_Key(out, "renderer_force_default");
  Json_String(out, Setting_Value(settings, KVX_KEY_RENDERER_FORCE_DEFAULT));
  Json_Key(out, "now_interface");
  Json_String(out, Now_Interface(settings));
  Json_Key(out, "folders");
  Json_Begin(out, '[');
  for (const FolderEntry& folder : values.m_vFolders) {
    Json_Begin(out, '{');
    Json_Key(out, "name");
    Json_String(out, folder.first);
    Json_Key(out, "path");
    Json_String(out, Shown_Path(folder.second));
    Json_End(out, '}');
  }
  Json_End(out, ']');
  Json_Key(out, "blocked");
  Json_Begin(out, '[');
  const std::string& value = Setting_Value(settings, KVX_KEY_IP_FILTER);
  T_ADDRESS_SET written(value);
  For_Each_Element(value, COMMA_ENDED, [&out, &written](std::string_view address) {
    if (!address.empty() && written.Insert(address)) Json_String(out, address);
  });
  Json_End(out, ']');
  Json_End(out, '}');
}

// The files that `entry` replaced, from its copies: 5406 when a copy is
// missing or damaged, 5006 when one cannot be read.
T_STATUS Entry_Files(const T_HISTORY_ENTRY& entry, T_CONF_FILES& files) {
  switch (Read_History_Files(entry, files)) {
    case HISTORY_READ:
      return T_STATUS();
    case HISTORY_DAMAGED:
      return Damaged_Change();
    default:
      return T_STATUS::Error(ERROR_CONF_FILES);
  }
}

// The folder list holds the paths, and the writer writes them from there:
// the stored value's copy (megabytes for a long list) is let go.
void Drop_Stored_Folders(T_CONF_VALUES& values) {
  std::string().swap(values.m_mSettings[KVX_KEY_FOLDERS]);
}

// The configuration of `files`, as the writer takes it.
T_CONF_VALUES Conf_Values(const T_CONF_FILES& files) {
  T_CONF_VALUES values;
  T_DBINFO dbinfo;
  Parse_Kvx_Files(*files[CONF_KVX], *files[CONF_SHARE], "", values.m_mSettings,
                  values.m_vFolders, dbinfo);
  Drop_Stored_Folders(values);
  return values;
}

// The configuration that `entry` replaced, from its copies.
T_STATUS Entry_Configuration(const T_HISTORY_ENTRY& entry, T_CONF_VALUES& values) {
  T_CONF_FILES files;
  const T_STATUS status = Entry_Files(entry, files);
  if (status.Ok()) values = Conf_Values(files);
  return status;
}

// The configuration read under `locks` into `values`, and the kept
// entries; with `if_match`, only when the caller's If-Match allows the
// revision read (else 5412).
T_STATUS Read_Under_Locks(O_APP_CGI_AGENT& agent, bool if_match, T_CONF_LOCKS& locks,
                          T_CONF_VALUES& values, std::vector<T_HISTORY_ENTRY>& entries) {
  T_STATUS status = Lock_Kvx_Conf(locks);
  if (!status.Ok()) return status;
  T_DBINFO dbinfo;
  std::string revision;
  status = Read_Kvx_Conf(values.m_mSettings, values.m_vFolders, dbinfo, &locks, &revision);
  if (!status.Ok()) return status;
  Drop_Stored_Folders(values);
  if (if_match && !agent.If_Match_Allows(revision)) return T_STATUS::Error(ERROR_CHANGED_SINCE);
  if (!List_History(entries)) return T_STATUS::Error(ERROR_CONF_FILES);
  return status;
}

T_STATUS Write_Change(const std::vector<T_HISTORY_ENTRY>& entries, int64_t id,
                      const T_CONF_VALUES& current) {
  const T_HISTORY_ENTRY* entry = Find_Entry(entries, id);
  if (!entry) return No_Such_Change();
  T_CONF_VALUES before, after;
  T_STATUS status = Entry_Configuration(*entry, before);
  // Newest first: the one before it in the list is the next change.
  const T_HISTORY_ENTRY* next = entry == &entries.front() ? nullptr : entry - 1;
  if (status.Ok() && next) status = Entry_Configuration(*next, after);
  if (!status.Ok()) return status;
  T_JSON_STREAM out;
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Write_Entry_Members(out, *entry);
  Json_Key(out, "before");
  Write_Configuration(out, before);
  Json_Key(out, "after");
  Write_Configuration(out, next ? after : current);
  Json_End(out, '}');
  return T_STATUS::Answered();
}

// What an undo of a change starts from: the configuration read under its
// locks, the kept entries, the entry its `id` names and that entry's files.
struct T_UNDO {
  T_CONF_LOCKS m_locksHeld;
  T_CONF_VALUES m_valuesNow;
  std::vector<T_HISTORY_ENTRY> m_vEntries;
  const T_HISTORY_ENTRY* m_pEntry = nullptr;
  T_CONF_FILES m_aBefore;
};

// Reads what an undo starts from, after the caller's If-Match: 5405 for an
// id that names no kept entry, 5406 for its damaged copies.
T_STATUS Read_Undo(O_APP_CGI_AGENT& agent, T_UNDO& undo) {
  const int64_t id = Id_Param(agent);
  if (id == 0) return No_Such_Change();
  T_STATUS status =
      Read_Under_Locks(agent, true, undo.m_locksHeld, undo.m_valuesNow, undo.m_vEntries);
  if (!status.Ok()) return status;
  undo.m_pEntry = Find_Entry(undo.m_vEntries, id);
  if (!undo.m_pEntry) return No_Such_Change();
  return Entry_Files(*undo.m_pEntry, undo.m_aBefore);
}

}  // namespace

T_STATUS Get_History(O_APP_CGI_AGENT& agent) {
  int page = DEFAULT_PAGE, limit = DEFAULT_LIMIT;
  agent.Get_Integer_Param("page", page);
  agent.Get_Integer_Param("limit", limit);
  if (page <= 0 || limit <= 0) return T_STATUS::Error(ERROR_BAD_PARAM);
  const bool one = agent.Get_Param("id") != nullptr;
  const int64_t id = Id_Param(agent);
  if (one && id == 0) return No_Such_Change();

  // Under the locks, so that the history and the configuration are of the
  // same moment, with no change half made between them.
  T_CONF_LOCKS locks;
  T_CONF_VALUES current;
  std::vector<T_HISTORY_ENTRY> entries;
  const T_STATUS status = Read_Under_Locks(agent, false, locks, current, entries);
  if (!status.Ok()) return status;
  if (one) return Write_Change(entries, id, current);

  const int64_t first = (static_cast<int64_t>(page) - 1) * limit;
  const int64_t end = static_cast<int64_t>(page) * limit;
  T_JSON_STREAM out;
  Json_Begin(out, '{');
  Json_Key(out, "success");
  Json_Bool(out, true);
  Json_Key(out, "total");
  Json_Int(out, static_cast<int64_t>(entries.size()));
  Json_Key(out, "changes");
  Json_Begin(out, '[');
  for (int64_t at = first; at < end && at < static_cast<int64_t>(entries.size()); ++at) {
    Json_Begin(out, '{');
    Write_Entry_Members(out, entries[at]);
    Json_End(out, '}');
  }
  Json_End(out, ']');
  Json_End(out, '}');
  return T_STATUS::Answered();
}

T_STATUS Restore(O_APP_CGI_AGENT& agent) {
  T_UNDO undo;
  const T_STATUS status = Read_Undo(agent, undo);
  if (!status.Ok()) return status;
  return Write_Kvx_Files(undo.m_aBefore, {CHANGED_BY_RESTORE, undo.m_pEntry->m_nId},
                         &undo.m_locksHeld);
}

T_STATUS Revert(O_APP_CGI_AGENT& agent) {
  T_UNDO undo;
  T_STATUS status = Read_Undo(agent, undo);
  if (!status.Ok()) return status;
  // Before the change: its copies. After it: the next change's copies, or
  // the files as they stand for the newest. Nothing changed since: the
  // files before it come back byte for byte; but, as with "set", an undo
  // never takes the last folder away.
  const bool newest = undo.m_pEntry == &undo.m_vEntries.front();
  T_CONF_FILES after;
  bool unchanged_since = newest;
  if (!newest) {
    T_CONF_FILES now;
    status = Entry_Files(*(undo.m_pEntry - 1), after);
    if (status.Ok()) status = Read_Conf_Files(now);
    if (!status.Ok()) return status;
    unchanged_since = after[CONF_KVX] == now[CONF_KVX] && after[CONF_SHARE] == now[CONF_SHARE] &&
                      after[CONF_UTF8] == now[CONF_UTF8];
  }
  const T_CHANGE_MARK mark = {CHANGED_BY_REVERT, undo.m_pEntry->m_nId};
  T_CONF_VALUES& current = undo.m_valuesNow;
  const T_CONF_VALUES restored = Conf_Values(undo.m_aBefore);
  if (unchanged_since) {
    if (restored.m_vFolders.empty() && !current.m_vFolders.empty())
      return T_STATUS::Error(ERROR_DEL_FOLDER);
    return Write_Kvx_Files(undo.m_aBefore, mark, &undo.m_locksHeld);
  }
  const T_CONF_VALUES later = Conf_Values(after);
  // The files' bytes go before the configuration is rebuilt beside them.
  for (size_t i = 0; i < CONF_FILE_COUNT; ++i) {
    after[i].reset();
    undo.m_aBefore[i].reset();
  }
  bool changed = false;
  status = Take_Back_Change(restored, later, undo.m_pEntry->m_nWhat, current, changed);
  if (!status.Ok() || !changed) return status;
  return Write_Kvx_Conf(current.m_mSettings, current.m_vFolders, &undo.m_locksHeld, mark);
}
