/*
 * Helpers for the crash tests: install a six-folder configuration on a fake NAS, build the form
 * bodies of `set` and undo requests, run them through the CGI program and read the results.
 * Snapshots of the kvx directory and its history folder are maps from name to content. Kvx_Files
 * reads such a snapshot and Lay_Out_Kvx_Files writes it back, so a test can record a state and
 * later recreate it exactly. Paired_Names turns a getsharefolder answer into the order of the
 * folder digits.
 */
#include "tests/conf_crash_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "conf/app_paths.h"
#include "conf/history.h"
#include "platform/nas_path_values.h"

namespace {

// Paired_Names reads one character per folder number, so this count must stay at most nine.
const int kFolders = 6;

std::string Folder_Name(int n) { return "Folder" + std::to_string(n); }

// The files of one folder under the system root, each named `prefix` and
// its name; subfolders are left out.
void Add_Files_Of(const T_FAKE_NAS& nas, const std::string& folder, const std::string& prefix,
                  std::map<std::string, std::string>& files) {
  DIR* dir = opendir(nas.Path(folder).c_str());
  // A missing folder adds nothing.
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st;
    // lstat is used, so a symbolic link counts as a file even when it points to a folder. An entry
    // that cannot be stat'ed is skipped.
    if (name == "." || name == ".." ||
        lstat(nas.Path(folder + "/" + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
      continue;
    files[prefix + name] = nas.Read(folder + "/" + name);
  }
  closedir(dir);
}

}  // namespace

const char* Crash_Test_Program() {
  const char* other = getenv("TALLOWCAST_CRASH_TEST_CGI");
  // An empty variable counts as unset.
  return other && *other ? other : TALLOWCAST_CGI;
}

void Install_Six_Folders(const T_FAKE_NAS& nas) {
  std::string folders, names;
  for (int n = 1; n <= kFolders; ++n) {
    folders += "/volume1/Music/" + Folder_Name(n) + ",";
    names += Folder_Name(n) + "\n";
  }
  nas.Write(NAS_CONF_PATH, "[Shares]\nMusic = /volume1/Music\n");
  nas.Write(KVX_CONF_PATH, "language = en\nserver_name = Den\nfolders = " + folders);
  nas.Write(SHARE_CONF_PATH, names);
  nas.Write(UTF8_PATH, "folders = " + folders);
  nas.Write(DBINFO_PATH, "1700000000\n1\n2\n3\n");
  // An empty history, as prepare-nas leaves it on a new installation.
  std::map<std::string, std::string> history;
  // The history folder is emptied file by file, then made, so it exists even if it was missing;
  // any subfolders in it are left alone.
  Add_Files_Of(nas, HISTORY_DIR, "", history);
  for (const auto& file : history) unlink(nas.Path(HISTORY_DIR "/" + file.first).c_str());
  nas.Make_Dir(HISTORY_DIR);
}

std::string Move_To_End_Body(const std::string& name) {
  // The folder is deleted and added back under the same name, with its path "/Music/NAME" written
  // with %2F for each slash.
  return "delfolder=" + name + "&addfoldername=" + name + "&addfolderpath=%2FMusic%2F" + name;
}

std::string Undo_Body(long id) { return "id=" + std::to_string(id); }

std::string Paired_Names(const std::string& listing) {
  static const char kName[] = "{ \"name\": \"Folder", kPath[] = "\", \"path\": \"\\/Music\\/Folder";
  std::string order;
  std::set<char> seen;
  for (size_t at = listing.find(kName); at != std::string::npos; at = listing.find(kName, at + 1)) {
    // `number` is the digit after "Folder", and `path` starts right after it. For example, {
    // "name": "Folder3", "path": "\/Music\/Folder3" } matches kPath, then '3' again, then `" }`,
    // so '3' is added to the order.
    const size_t number = at + sizeof kName - 1, path = number + 1;
    if (number >= listing.size() || listing.compare(path, sizeof kPath - 1, kPath) != 0 ||
        listing[path + sizeof kPath - 1] != listing[number] ||
        listing.compare(path + sizeof kPath, 3, "\" }") != 0)
      return "";
    order += listing[number];
    seen.insert(listing[number]);
  }
  // The answer needs six entries, six distinct digits and a total of six, so a duplicate or a
  // missing folder gives an empty string.
  const bool whole = seen.size() == kFolders && order.size() == kFolders &&
                     listing.find("\"total\": " + std::to_string(kFolders)) != std::string::npos;
  return whole ? order : "";
}

bool Is_Kept_History_File(const std::string& name) {
  const std::string prefix = "history/", suffix = ".tmp";
  // Names outside "history/", and its ".tmp" temporaries, give false.
  return name.compare(0, prefix.size(), prefix) == 0 &&
         (name.size() < suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0);
}

std::map<std::string, std::string> History_By_Name(std::map<std::string, std::string> files) {
  for (auto& file : files)
    if (Is_Kept_History_File(file.first)) file.second.clear();
  return files;
}

T_HISTORY_STATE History_State() {
  T_HISTORY_STATE state;
  std::vector<T_HISTORY_ENTRY> entries;
  if (!List_History(entries) || entries.empty()) return state;
  // The front entry is taken as the newest one.
  state.m_nNewest = entries.front().m_nId;
  T_CONF_FILES files;
  // The copy is kept only when the read succeeds and the entry holds a KVX.conf.
  if (Read_History_Files(entries.front(), files) == HISTORY_READ && files[CONF_KVX])
    state.m_strReplacedKvx = *files[CONF_KVX];
  return state;
}

std::map<std::string, std::string> Kvx_Files(const T_FAKE_NAS& nas) {
  std::map<std::string, std::string> files;
  Add_Files_Of(nas, KVX_DIR, "", files);
  Add_Files_Of(nas, HISTORY_DIR, "history/", files);
  return files;
}

void Lay_Out_Kvx_Files(const T_FAKE_NAS& nas, const std::map<std::string, std::string>& files,
                       mode_t mode) {
  // History files are unlinked through their "history/NAME" names, which are also their paths
  // under KVX_DIR.
  for (const auto& file : Kvx_Files(nas))
    unlink(nas.Path(std::string(KVX_DIR "/") + file.first).c_str());
  // The folder is remade before writing, so that "history/..." files have somewhere to go.
  nas.Make_Dir(HISTORY_DIR);
  for (const auto& file : files) nas.Write(std::string(KVX_DIR "/") + file.first, file.second, mode);
}

T_CGI_RESULT Run_Request(const T_FAKE_NAS& nas, const char* program, const std::string& query,
                         const std::string& body) {
  T_CGI_REQUEST request;
  request.m_pszProgram = program;
  request.m_strQuery = query;
  // An empty body leaves the request's default method unchanged.
  if (!body.empty()) {
    request.m_strMethod = "POST";
    request.m_strBody = body;
  }
  return nas.Run_Cgi(request);
}
