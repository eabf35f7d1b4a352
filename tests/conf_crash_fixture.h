// The configuration that the crash tests change: six shared folders whose
// names and paths pair by their number, and the `set` that moves the first
// to the end of the list, so that a request changes every file of the
// configuration and a mix of old and new files pairs names with other
// folders' paths; a `restore` or `revert` of the entry that `set` made
// changes them all back.
#ifndef TESTS_CONF_CRASH_FIXTURE_H_
#define TESTS_CONF_CRASH_FIXTURE_H_

#include <map>
#include <string>

#include "tests/fake_nas.h"

// The program the crash tests run: the shipped static one, whose start
// costs little beside the change it makes; TALLOWCAST_CRASH_TEST_CGI names
// another build to try (the writer of an older version, say).
const char* Crash_Test_Program();

// Writes the six folders' configuration (and the NAS's share of them).
void Install_Six_Folders(const T_FAKE_NAS& nas);

// getsharefolder with all six folders on its page.
const char SIX_FOLDERS_LISTING[] = "act=getsharefolder&limit=10";

// The form body of the `set` that moves `name` from its place to the end.
std::string Move_To_End_Body(const std::string& name);

// The form body of an undo of history entry `id`: its `restore`
// (act=restore), which puts back the configuration it replaced, or its
// `revert` (act=revert), which takes back its change alone.
std::string Undo_Body(long id);

// The folder names of a getsharefolder answer in order, when every name
// FolderN pairs with /Music/FolderN and all six are there; else an empty
// string.
std::string Paired_Names(const std::string& listing);

// Every file of the app's kvx directory by name, with its content, and
// those of its history folder as "history/NAME" (the folder itself is not
// named: it stands as prepare-nas leaves it).
std::map<std::string, std::string> Kvx_Files(const T_FAKE_NAS& nas);

// Whether a name of Kvx_Files is an entry or a copy that the history
// keeps (not a temporary of it).
bool Is_Kept_History_File(const std::string& name);

// `files` with the history's entries and copies by name only: an entry
// holds the time it was written, which no two runs share.
std::map<std::string, std::string> History_By_Name(std::map<std::string, std::string> files);

// The history as the program reads it: how many changes it has numbered
// (the newest entry's number, 0 for none) and the KVX.conf that the newest
// replaced (empty when there is none, or its copy is damaged).
struct T_HISTORY_STATE {
  long m_nNewest = 0;
  std::string m_strReplacedKvx;
};
T_HISTORY_STATE History_State();

// Makes the app's kvx directory and its history folder hold exactly
// `files` (by name as Kvx_Files gives them, with their content), each with
// `mode`.
void Lay_Out_Kvx_Files(const T_FAKE_NAS& nas, const std::map<std::string, std::string>& files,
                       mode_t mode = 0644);

// Runs `query` (a GET) or, with a body, a POST through `program`.
T_CGI_RESULT Run_Request(const T_FAKE_NAS& nas, const char* program, const std::string& query,
                         const std::string& body = "");

#endif  // TESTS_CONF_CRASH_FIXTURE_H_
