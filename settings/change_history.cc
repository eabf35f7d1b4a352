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

// The configuration of `files`, as the writer takes it.
T_CONF_VALUES Conf_Values(const T_CONF_FILES& files) {
  T_CONF_VALUES values;
  T_DBINFO dbinfo;
  Parse_Kvx_Files(*files[CONF_KVX], *files[CONF_SHARE], "", values.m_mSettings,
                  values.m_vFolders, dbinfo);
  return values;
}

// The configuration that `entry` replaced, from its copies.
T_STATUS Entry_Configuration(const T_HISTORY_ENTRY& entry, T_CONF_VALUES& values) {
  T_CONF_FILES files;
  const T_STATUS status = Entry_Files(entry, files);
  if (status.Ok()) values = Conf_Values(files);
  return status;
}

// The configuration read under `locks` (`values`, and `revision` when not
// null), and the kept entries, after the caller's If-Match (with
// `if_match`) allowed it.
T_STATUS Read_Under_Locks(O_APP_CGI_AGENT& agent, bool if_match, T_CONF_LOCKS& locks,
                          T_CONF_VALUES& values, std::vector<T_HISTORY_ENTRY>& entries) {
  T_STATUS status = Lock_Kvx_Conf(locks);
  if (!status.Ok()) return status;
  T_DBINFO dbinfo;
  std::string revision;
  status = Read_Kvx_Conf(values.m_mSettings, values.m_vFolders, dbinfo, &locks, &revision);
  if (!status.Ok()) return status;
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
  const int64_t id = Id_Param(agent);
  if (id == 0) return No_Such_Change();
  T_CONF_LOCKS locks;
  T_CONF_VALUES current;
  std::vector<T_HISTORY_ENTRY> entries;
  T_STATUS status = Read_Under_Locks(agent, true, locks, current, entries);
  if (!status.Ok()) return status;
  const T_HISTORY_ENTRY* entry = Find_Entry(entries, id);
  if (!entry) return No_Such_Change();
  T_CONF_FILES files;
  status = Entry_Files(*entry, files);
  if (!status.Ok()) return status;
  return Write_Kvx_Files(files, {CHANGED_BY_RESTORE, id}, &locks);
}

T_STATUS Revert(O_APP_CGI_AGENT& agent) {
  const int64_t id = Id_Param(agent);
  if (id == 0) return No_Such_Change();
  T_CONF_LOCKS locks;
  T_CONF_VALUES current;
  std::vector<T_HISTORY_ENTRY> entries;
  T_STATUS status = Read_Under_Locks(agent, true, locks, current, entries);
  if (!status.Ok()) return status;
  const T_HISTORY_ENTRY* entry = Find_Entry(entries, id);
  if (!entry) return No_Such_Change();
  // Before the change: its copies. After it: the next change's copies, or
  // the files as they stand for the newest.
  T_CONF_FILES before, after, now;
  status = Entry_Files(*entry, before);
  const bool newest = entry == &entries.front();
  if (status.Ok() && !newest) status = Entry_Files(*(entry - 1), after);
  if (status.Ok() && !newest) status = Read_Conf_Files(now);
  if (!status.Ok()) return status;
  const T_CHANGE_MARK mark = {CHANGED_BY_REVERT, id};
  const T_CONF_VALUES restored = Conf_Values(before);
  // Nothing changed since: the files before it, byte for byte; but, as
  // with "set", an undo never takes the last folder away.
  if (newest || (after[CONF_KVX] == now[CONF_KVX] && after[CONF_SHARE] == now[CONF_SHARE] &&
                 after[CONF_UTF8] == now[CONF_UTF8])) {
    if (restored.m_vFolders.empty() && !current.m_vFolders.empty())
      return T_STATUS::Error(ERROR_DEL_FOLDER);
    return Write_Kvx_Files(before, mark, &locks);
  }
  T_CONF_VALUES taken_back = current;
  status = Take_Back_Change(restored, Conf_Values(after), entry->m_nWhat, taken_back);
  if (!status.Ok()) return status;
  // A change of nothing this can take back (of UTF8 alone, say) leaves
  // nothing to write.
  if (taken_back.m_mSettings == current.m_mSettings &&
      taken_back.m_vFolders == current.m_vFolders)
    return T_STATUS();
  return Write_Kvx_Conf(taken_back.m_mSettings, taken_back.m_vFolders, &locks, mark);
}
