#include "conf/kvx_conf.h"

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

// The lines as a reader meets them that tests for the end before each read:
// a file ending in a line feed, like an empty file, yields a last empty
// line. So there is always one line more than there are line feeds.
std::vector<std::string> Split_Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
    lines.push_back(text.substr(pos, nl - pos));
  lines.push_back(text.substr(pos));
  return lines;
}

void Parse_Kvx_Conf(const std::string& content, T_SETTINGS& settings) {
  for (const std::string& line : Split_Lines(content)) {
    if (!line.empty() && line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (Trim(key).empty() || Trim(value).empty()) continue;
    settings.emplace(key, value);
  }
}

// Each line of SHARE.conf, an empty one included, takes the next piece of
// the folders value; once no comma is left, the last piece is taken again.
void Parse_Share_Conf(const std::string& content, const std::string& value, T_FOLDERS& folders) {
  size_t rest = 0;  // where the part of the value not yet taken begins
  for (std::string& name : Split_Lines(content)) {
    const size_t comma = value.find(',', rest);
    std::string piece = value.substr(rest, comma == std::string::npos ? comma : comma - rest);
    if (comma != std::string::npos) rest = comma + 1;
    Trim(name);
    piece = Unescape_Path(Trim(piece));
    if (!name.empty() && !piece.empty()) folders.emplace_back(name, piece);
  }
}

}  // namespace

void Read_Kvx_Conf(T_SETTINGS& settings, T_FOLDERS& folders, std::string& time,
                   std::string& music, std::string& photo, std::string& video) {
  int handles[kFileCount] = {-1, -1, -1};
  Lock_All(kReadPaths, handles, kFileCount);

  std::string contents[kFileCount];
  for (size_t i = 0; i < kFileCount; ++i)
    if (Read_Whole_File(kReadPaths[i], contents[i]) != 0) Fail_Conf(handles, kFileCount);

  std::vector<std::string> dbinfo = Split_Lines(contents[2]);
  dbinfo.resize(4);
  time = dbinfo[0];
  music = dbinfo[1];
  photo = dbinfo[2];
  video = dbinfo[3];

  Parse_Kvx_Conf(contents[0], settings);
  Parse_Share_Conf(contents[1], settings[KVX_KEY_FOLDERS], folders);

  Release_Locks(handles, kFileCount);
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
