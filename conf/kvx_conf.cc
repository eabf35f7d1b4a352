#include "conf/kvx_conf.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "conf/app_paths.h"
#include "conf/kvx_keys.h"
#include "conf/text_codec.h"
#include "platform/nas_system.h"
#include "response/response.h"

namespace {

// Every request takes KVX.conf before SHARE.conf, so these come first.
const char* const kReadPaths[] = {KVX_CONF_PATH, SHARE_CONF_PATH, DBINFO_PATH};
const char* const kWritePaths[] = {KVX_CONF_PATH, SHARE_CONF_PATH, UTF8_PATH};
const size_t kFileCount = 3;

void Release_Locks(int* handles, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (handles[i] != -1) Release_File_Lock(handles[i]);
}

[[noreturn]] void Fail_Conf(int* handles, size_t count) {
  Release_Locks(handles, count);
  Fail_Msg(ERR_OPEN_FILES, MSG_CONF_FILES);
}

void Lock_All(const char* const* paths, int* handles, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (Get_File_Lock(paths[i], 0, handles[i]) != 0) Fail_Conf(handles, count);
}

// Calls `line` for each line as a reader meets it that tests for the end
// before each read: a file ending in a line feed, like an empty file,
// yields a last empty line. So there is always one line more than there
// are line feeds. The views point into `text`.
template <typename F>
void For_Each_Line(std::string_view text, F line) {
  size_t pos = 0;
  for (size_t nl; (nl = text.find('\n', pos)) != std::string_view::npos; pos = nl + 1)
    line(text.substr(pos, nl - pos));
  line(text.substr(pos));
}

void Parse_Kvx_Conf(std::string_view content, T_SETTINGS& settings) {
  For_Each_Line(content, [&settings](std::string_view line) {
    if (!line.empty() && line[0] == '#') return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = Trimmed(line.substr(0, eq));
    const std::string_view value = Trimmed(line.substr(eq + 1));
    if (!key.empty() && !value.empty()) settings.try_emplace(std::string(key), value);
  });
}

// Each line of SHARE.conf, an empty one included, takes the next piece of
// the folders value. A last piece without its comma is taken once, like
// any other: handing it again to every further line would pair names with
// another folder's path, and make the list grow with lines times value.
void Walk_Share_Conf(std::string_view content, std::string_view value,
                     const T_FOLDER_VISIT& visit) {
  size_t rest = 0;  // where the part of the value not yet taken begins
  For_Each_Line(content, [&](std::string_view line) {
    std::string_view piece;
    if (rest <= value.size()) {
      const size_t comma = std::min(value.find(',', rest), value.size());
      piece = value.substr(rest, comma - rest);
      rest = comma + 1;
    }
    T_STORED_FOLDER folder;
    folder.m_strName = Trimmed(line);
    folder.m_strStored = Trimmed(piece);
    if (!folder.m_strName.empty() && !folder.m_strStored.empty()) visit(folder);
  });
}

// DBINFO's first four lines as they stand; a missing one is empty.
void Parse_Dbinfo(std::string_view content, std::string* const lines[4]) {
  size_t taken = 0;
  For_Each_Line(content, [&](std::string_view line) {
    if (taken < 4) lines[taken++]->assign(line);
  });
}

void Parse_Files(std::string_view kvx, std::string_view share, std::string_view dbinfo,
                 T_SETTINGS& settings, const T_FOLDER_VISIT& visit, std::string& time,
                 std::string& music, std::string& photo, std::string& video) {
  std::string* const lines[4] = {&time, &music, &photo, &video};
  Parse_Dbinfo(dbinfo, lines);
  Parse_Kvx_Conf(kvx, settings);
  const std::string& value = settings[KVX_KEY_FOLDERS];
  if (visit) Walk_Share_Conf(share, value, visit);
}

// The three files' bytes, read under their locks.
void Read_Files(std::string contents[kFileCount]) {
  int handles[kFileCount] = {-1, -1, -1};
  Lock_All(kReadPaths, handles, kFileCount);
  for (size_t i = 0; i < kFileCount; ++i)
    if (Read_Whole_File(kReadPaths[i], contents[i]) != 0) Fail_Conf(handles, kFileCount);
  Release_Locks(handles, kFileCount);
}

// Keeps every folder, its path decoded.
T_FOLDER_VISIT Keep_In(T_FOLDERS& folders, std::string_view share) {
  size_t lines = 0;
  For_Each_Line(share, [&lines](std::string_view) { ++lines; });
  folders.reserve(lines);
  return [&folders](const T_STORED_FOLDER& folder) {
    folders.emplace_back(folder.m_strName, Unescape_Path(folder.m_strStored));
  };
}

}  // namespace

void Parse_Kvx_Files(std::string_view kvx, std::string_view share, std::string_view dbinfo,
                     T_SETTINGS& settings, T_FOLDERS& folders, std::string& time,
                     std::string& music, std::string& photo, std::string& video) {
  Parse_Files(kvx, share, dbinfo, settings, Keep_In(folders, share), time, music, photo, video);
}

void Walk_Kvx_Conf(T_SETTINGS& settings, const T_FOLDER_VISIT& visit, std::string& time,
                   std::string& music, std::string& photo, std::string& video) {
  std::string contents[kFileCount];
  Read_Files(contents);
  Parse_Files(contents[0], contents[1], contents[2], settings, visit, time, music, photo, video);
}

void Walk_Kvx_Conf(T_SETTINGS& settings, const T_FOLDER_VISIT& visit) {
  std::string time, music, photo, video;
  Walk_Kvx_Conf(settings, visit, time, music, photo, video);
}

void Read_Kvx_Conf(T_SETTINGS& settings, T_FOLDERS& folders, std::string& time,
                   std::string& music, std::string& photo, std::string& video) {
  std::string contents[kFileCount];
  Read_Files(contents);
  Parse_Kvx_Files(contents[0], contents[1], contents[2], settings, folders, time, music, photo,
                  video);
}

void Read_Kvx_Conf(T_SETTINGS& settings, T_FOLDERS& folders) {
  std::string time, music, photo, video;
  Read_Kvx_Conf(settings, folders, time, music, photo, video);
}

void Write_Kvx_Conf(const T_SETTINGS& settings, const T_FOLDERS& folders) {
  int handles[kFileCount] = {-1, -1, -1};
  Lock_All(kWritePaths, handles, kFileCount);

  std::string kvx, share;
  for (const auto& entry : settings)
    if (entry.first != KVX_KEY_FOLDERS) kvx += entry.first + " = " + entry.second + "\n";
  std::string utf8 = std::string(KVX_KEY_FOLDERS) + " = ";
  kvx += utf8;
  for (const FolderEntry& folder : folders) {
    share += folder.first + "\n";
    utf8 += folder.second + ",";
    kvx += Escape_Path(folder.second) + ",";
  }

  const std::vector<T_FILE_IMAGE> images = {
      {kWritePaths[0], kvx}, {kWritePaths[1], share}, {kWritePaths[2], utf8}};
  if (Replace_Files(images) != 0) Fail_Conf(handles, kFileCount);
  Release_Locks(handles, kFileCount);
}

void Hold_Kvx_Conf_Locks(int& kvx_handle, int& share_handle) {
  if (Get_File_Lock(KVX_CONF_PATH, 0, kvx_handle) != 0 ||
      Get_File_Lock(SHARE_CONF_PATH, 0, share_handle) != 0) {
    Release_Kvx_Conf_Locks(kvx_handle, share_handle);
    Fail_Msg(ERR_OPEN_FILES, MSG_CONF_FILES);
  }
}

void Release_Kvx_Conf_Locks(int& kvx_handle, int& share_handle) {
  if (kvx_handle != -1) Release_File_Lock(kvx_handle);
  if (share_handle != -1) Release_File_Lock(share_handle);
}
