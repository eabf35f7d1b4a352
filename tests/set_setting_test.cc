/*
 * Tests for the "set" action, which edits KVX.conf, SHARE.conf and the folders file at UTF8_PATH
 * from request parameters. Install_Nas supplies nas.conf shares and network interfaces.
 * Install_Conf writes the app's files, and Conf_Snapshot captures them so that a refused request
 * can be shown to change nothing. The cases also fix the order of the checks: files read,
 * blacklist parsed, the only-folder deletion refused, paths converted, the write lock taken. An
 * accepted request rewrites KVX.conf with its other keys in alphabetical order and folders last.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/nas_path_values.h"
#include "platform/system_env.h"
#include "response/response.h"
#include "settings/set_setting.h"
#include "tests/fake_nas.h"
#include "tests/settings_fixture.h"
#include "tests/test_vocabulary.h"

namespace {

// The folders line lists the paths in the same order as the SHARE.conf names in kTwoNames, and
// ends with a comma.
const char kTwoFolders[] =
    "server_name = Den\nlanguage = en\nfolders = /volume1/Music,/volume1/Video,";
const char kTwoNames[] = "Music\nVideo\n";

// Shares (one whose path is not UTF-8), a wired interface named "auto" and
// a wireless one.
void Install_Nas(const T_FAKE_NAS& nas) {
  // An added path's first component is looked up in [Shares]: "/Photo//Holiday/" becomes
  // /volume2/Photo/Holiday. Odd's share path is not UTF-8, and a request that adds it is refused.
  nas.Write(NAS_CONF_PATH,
            "[Shares]\nMusic = /volume1/Music\nVideo = /volume1/Video\n"
            "Photo = /volume2/Photo\nBooks = /volume2/Books\n"
            "Odd = /volume2/\xC0\xAE\xC0\xAE/etc\n"
            "[Network]\neth1 = auto\n");
  // Going by SettingsEdits, the request's LAN1 stores eth0, Wifi1 stores wlan0, and the lowercase
  // "auto" stores eth1, the interface that [Network] pairs with auto.
  Add_Net_Interface(nas, "eth0", "0x1003");
  Add_Net_Interface(nas, "eth1", "0x1002");
  Add_Net_Interface(nas, "wlan0", "0x1003", true);
}

// The CGI must exit with 0 even when it refuses a request; only the body tells the outcome.
std::string Set(const T_FAKE_NAS& nas, const std::string& params) {
  T_CGI_RESULT result = nas.Post("act=set&" + params, "");
  EXPECT_EQ(0, result.m_nExitStatus);
  return result.m_strBody;
}

// Commands find `dir` first on their PATH, as if the system's programs
// were there: a fake `route` stands in for the NAS's routing table.
class T_PATH_ENV : public T_SYSTEM_ENV {
 public:
  // The override holds only while this object lives, because the constructor installs it and the
  // destructor removes it. It is built inside the child of Set_With_Route, so the test process
  // never uses it.
  explicit T_PATH_ENV(std::string dir) : m_strDir(std::move(dir)) { Use_System_Env(this); }
  ~T_PATH_ENV() override { Use_System_Env(nullptr); }

  // Only the PATH entry changes: "PATH=/usr/bin" becomes "PATH=<dir>:/usr/bin", inserted after the
  // five characters of "PATH=". Without a PATH entry the environment passes through as given.
  int Spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
            char* const argv[], char* const envp[]) override {
    std::vector<std::string> env;
    for (char* const* entry = envp; *entry; ++entry) {
      env.emplace_back(*entry);
      if (env.back().rfind("PATH=", 0) == 0) env.back().insert(5, m_strDir + ":");
    }
    std::vector<char*> pointers;
    // The pointers point into the strings of env, which is no longer resized after this point, so
    // they stay valid until the base Spawn returns.
    for (std::string& entry : env) pointers.push_back(&entry[0]);
    pointers.push_back(nullptr);
    return T_SYSTEM_ENV::Spawn(pid, path, actions, argv, pointers.data());
  }

 private:
  std::string m_strDir;
};

// The answer of "set" with `query`, its commands finding a `route` that
// prints `table`.
std::string Set_With_Route(const T_FAKE_NAS& nas, const std::string& query,
                           const std::string& table) {
  // The table becomes printf's format between single quotes, so it must hold no single quote. Its
  // "\\n" reaches printf as \n, which printf turns into a newline.
  nas.Write("/fakebin/route", "#!/bin/sh\nprintf '" + table + "'\n", 0755);
  // setenv and the PATH override touch only the child, and Write_Answer prints the full CGI output
  // there, headers included.
  const std::string output = Run_In_Child([&] {
    setenv("REQUEST_METHOD", "GET", 1);
    setenv("QUERY_STRING", query.c_str(), 1);
    O_APP_CGI_AGENT agent;
    T_PATH_ENV env(nas.Path("/fakebin"));
    Write_Answer(Set_Setting(agent));
  }).m_strOutput;
  // The body starts after the blank line that ends the CGI headers.
  return output.substr(output.find("\r\n\r\n") + 4);
}

}  // namespace

// Every refused request answers before any configuration file is read and
// leaves the files byte for byte as they were.
TEST(SetSetting, RefusedParameters) {
  // Every case must give BAD_PARAM_LINE twice. With files installed they stay unchanged. With no
  // KVX.conf (the bare NAS), none is created, which shows that the refusal comes before any file
  // is read.
  const char* const cases[] = {
      "",
      "renderer_force_default=1",
      "addfolderpath=%2FPhoto",
      "newfoldername=Tunes",
      "newfolderpath=%2FPhoto",
      "addfoldername=Photo",
      "addfoldername=Photo&addfolderpath=",
      "oldfoldername=Music",
      "name=x&page=0",
      "name=x&limit=-1",
      "name=x&page=one",
      "interface=LAN9",
      "interface=wlan0",
      "interface=AUTO",
      "name=Den%0Aip_filter%20%3D%201.2.3.4",
      "name=Den%0D",
      "renderer_force_default=1%0Aserver_name%20%3D%20x&name=Den",
      "language=en%0D%0A",
      "addfoldername=New%0AVideo&addfolderpath=%2FPhoto",
      "oldfoldername=Music&newfoldername=Tunes%0AVideo",
      "oldfoldername=Music&newfoldername=Tunes%0D",
      "delfolder=Music%0A",
      "oldfoldername=Music%0D&newfoldername=Tunes",
      "interface=LAN1%0A",
      "addfoldername=New&addfolderpath=%2FPhoto%0A",
      "oldfoldername=Music&newfolderpath=%2FPhoto%0D",
      // Ill-formed UTF-8 that the stored form would read as other
      // characters: overlong ".", "/", "," and NUL, a lead byte without its
      // end, a surrogate, a value above U+10FFFF, a byte that never starts
      // a character.
      "addfoldername=Etc&addfolderpath=%2FMusic%2F%C0%AE%C0%AE%2F%C0%AE%C0%AE%2Fetc",
      "addfoldername=Etc&addfolderpath=%2FMusic%C0%AF..%C0%AF..%C0%AFetc",
      "addfoldername=Split&addfolderpath=%2FMusic%2FA%C0lB",
      "addfoldername=Cut&addfolderpath=%2FMusic%2FA%C0%80B",
      "addfoldername=Cut&addfolderpath=%2FMusic%2FA%C0",
      "oldfoldername=Music&newfolderpath=%2FMusic%2F%C0%AE%C0%AE",
      "oldfoldername=Music&newfoldername=Tunes%E6%97",
      "name=Den%ED%A0%80",
      "name=Den%F4%90%80%80",
      "delfolder=Music%FF",
      "language=en%C0",
      "interface=LAN1%80",
      "renderer_force_default=%C1%81&name=Den",
      "addfoldername=New%C0%AE&addfolderpath=%2FPhoto",
      // Control characters other than line breaks.
      "name=Den%09Box",
      "name=Den%7F",
      "oldfoldername=Music&newfoldername=Tunes%1B",
      "addfoldername=New&addfolderpath=%2FPhoto%01",
      // Characters that make a text show as another: a right-to-left
      // override (a folder "U+202E TAC" shows as "CAT"), an isolate, a C1
      // control, the line and paragraph separators, a byte order mark.
      "addfoldername=%E2%80%AETAC&addfolderpath=%2FPhoto",
      "name=Den%E2%80%AA",
      "name=Den%E2%81%A9",
      "oldfoldername=Music&newfoldername=%E2%81%A6Tunes",
      "addfoldername=New&addfolderpath=%2FPhoto%C2%9B",
      "name=Den%C2%80",
      "name=Den%E2%80%A8Box",
      "delfolder=Music%E2%80%A9",
      "oldfoldername=Music&newfolderpath=%2FPhoto%EF%BB%BF",
      // SHARE.conf's lines are read trimmed: a name with a blank at either
      // end, or only blanks, would not read back as written.
      "addfoldername=%20Music&addfolderpath=%2FPhoto",
      "addfoldername=Tunes%20&addfolderpath=%2FPhoto",
      "addfoldername=%20%20&addfolderpath=%2FPhoto",
      "oldfoldername=Music&newfoldername=+",
      "oldfoldername=Music&newfoldername=Tunes+",
  };
  for (const char* params : cases) {
    SCOPED_TRACE(params);
    T_FAKE_NAS nas;
    Install_Nas(nas);
    Install_Conf(nas, kTwoFolders, kTwoNames);
    const std::string before = Conf_Snapshot(nas);
    EXPECT_EQ(BAD_PARAM_LINE, Set(nas, params));
    EXPECT_EQ(before, Conf_Snapshot(nas));

    T_FAKE_NAS bare;
    Install_Nas(bare);
    EXPECT_EQ(BAD_PARAM_LINE, Set(bare, params));
    EXPECT_FALSE(bare.Exists(KVX_CONF_PATH));
  }
}

TEST(SetSetting, ErrorOrderAndNothingWritten) {
  // A directory created at this lock's path keeps the write lock from being taken, so the write
  // fails with CONF_FILES_LINE.
  const std::string malformed = "blacklist=" + Url_Encode("{\"ip\":\"1.2.3.4\"}");
  const std::string utf8_lock = NAS_LOCK_DIR "/usr_local_Parcelyard_tallowcast_kvx_UTF8.lock";
  struct Case {
    const char* m_pszWhat;
    bool m_bConf;             // configuration files present
    const char* m_pszShare;   // SHARE.conf names for one or two folders
    bool m_bUtf8Locked;       // the write's lock cannot be taken
    std::string m_strParams;
    const char* m_pszBody;
  } cases[] = {
      {"read before blacklist", false, "", false, malformed, CONF_FILES_LINE},
      {"blacklist before delete", true, "Music\n", false, "delfolder=Music&" + malformed,
       BAD_REQUEST_LINE},
      {"blacklist before name", true, kTwoNames, false, "name=New&" + malformed, BAD_REQUEST_LINE},
      {"delete before write", true, "Music\n", true, "delfolder=Video", DEL_FOLDER_LINE},
      {"delete before add", true, "Music\n", false,
       "delfolder=Music&addfoldername=Photo&addfolderpath=%2FPhoto", DEL_FOLDER_LINE},
      {"delete before path conversion", true, "Music\n", false,
       "delfolder=Music&addfoldername=Photo&addfolderpath=%2FNowhere", DEL_FOLDER_LINE},
      {"unconverted added path", true, kTwoNames, false,
       "name=New&addfoldername=Photo&addfolderpath=%2FNowhere", BAD_PARAM_LINE},
      {"relative added path", true, kTwoNames, false,
       "addfoldername=Photo&addfolderpath=Photo", BAD_PARAM_LINE},
      {"added path with ..", true, kTwoNames, false,
       "addfoldername=Photo&addfolderpath=%2FMusic%2F..%2F..%2Fetc", BAD_PARAM_LINE},
      {"unconverted changed path", true, kTwoNames, false,
       "oldfoldername=Music&newfolderpath=%2FNowhere", BAD_PARAM_LINE},
      // Plain text whose stored form would read back as another path.
      {"added path holding &comma;", true, kTwoNames, false,
       "addfoldername=Odd&addfolderpath=%2FMusic%2FA%26comma%3BB", BAD_PARAM_LINE},
      {"changed path holding &comma;", true, kTwoNames, false,
       "oldfoldername=Music&newfolderpath=%2FMusic%2FA%26comma%3BB", BAD_PARAM_LINE},
      {"share path of nas.conf in ill-formed UTF-8", true, kTwoNames, false,
       "addfoldername=Odd&addfolderpath=%2FOdd", BAD_PARAM_LINE},
      {"write lock", true, kTwoNames, true, "name=New", CONF_FILES_LINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    T_FAKE_NAS nas;
    Install_Nas(nas);
    if (c.m_bConf) {
      // A one-name SHARE.conf needs a KVX.conf with only the Music path, so that the names and
      // paths stay paired.
      const bool one = std::string(c.m_pszShare) == "Music\n";
      Install_Conf(nas, one ? "server_name = Den\nfolders = /volume1/Music," : kTwoFolders,
                   c.m_pszShare);
    }
    if (c.m_bUtf8Locked) nas.Make_Dir(utf8_lock);
    const std::string before = Conf_Snapshot(nas);
    EXPECT_EQ(c.m_pszBody, Set(nas, c.m_strParams));
    EXPECT_EQ(before, Conf_Snapshot(nas));
  }
}

// The expected files show that language codes are mapped (zh-TW to zht, cs to cz, fr as is). A
// name keeps its blanks after "= ". A blacklist entry with enable false is still written to
// ip_filter, and an empty list writes "ip_filter = ".
TEST(SetSetting, SettingsEdits) {
  struct Case {
    std::string m_strParams;
    const char* m_pszKvxConf;  // after the request
  } cases[] = {
      {"name=Living%20room",
       "language = en\nserver_name = Living room\nfolders = /volume1/Music,/volume1/Video,"},
      {"name=%20Den%202%20",
       "language = en\nserver_name =  Den 2 \nfolders = /volume1/Music,/volume1/Video,"},
      {"language=zh-TW", "language = zht\nserver_name = Den\nfolders = /volume1/Music,/volume1/Video,"},
      {"language=cs", "language = cz\nserver_name = Den\nfolders = /volume1/Music,/volume1/Video,"},
      {"language=fr", "language = fr\nserver_name = Den\nfolders = /volume1/Music,/volume1/Video,"},
      {"name=Den&renderer_force_default=Generic%20TV",
       "language = en\nrenderer_force_default = Generic TV\nserver_name = Den\n"
       "folders = /volume1/Music,/volume1/Video,"},
      {"interface=Wifi1",
       "auto_select_interface = false\nlanguage = en\nnetwork_interface = wlan0\n"
       "server_name = Den\nfolders = /volume1/Music,/volume1/Video,"},
      {"interface=LAN1",
       "auto_select_interface = false\nlanguage = en\nnetwork_interface = eth0\n"
       "server_name = Den\nfolders = /volume1/Music,/volume1/Video,"},
      {"interface=auto",
       "auto_select_interface = false\nlanguage = en\nnetwork_interface = eth1\n"
       "server_name = Den\nfolders = /volume1/Music,/volume1/Video,"},
      {"blacklist=" + Url_Encode("[{\"ip\":\"10.0.0.2\",\"enable\":false}]"),
       "ip_filter = 10.0.0.2,\nlanguage = en\nserver_name = Den\n"
       "folders = /volume1/Music,/volume1/Video,"},
      {"blacklist=%5B%5D",
       "ip_filter = \nlanguage = en\nserver_name = Den\nfolders = /volume1/Music,/volume1/Video,"},
      {"delfolder=Nobody",
       "language = en\nserver_name = Den\nfolders = /volume1/Music,/volume1/Video,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_strParams);
    T_FAKE_NAS nas;
    Install_Nas(nas);
    Install_Conf(nas, kTwoFolders, kTwoNames);
    EXPECT_EQ(SUCCESS_LINE, Set(nas, c.m_strParams));
    EXPECT_EQ(c.m_pszKvxConf, nas.Read(KVX_CONF_PATH));
    EXPECT_EQ(kTwoNames, nas.Read(SHARE_CONF_PATH));
  }
}

// Unlike "interface=auto", the capitalised "Auto" turns on auto_select_interface and stores the
// Iface of the first route after the two header lines (eth1 here). A table with no routes, or no
// output at all, stores an empty interface.
TEST(SetSetting, AutomaticInterfaceTakesTheFirstRoute) {
  struct Case {
    const char* m_pszTable;
    const char* m_pszStored;
  } cases[] = {
      {"Kernel IP routing table\\n"
       "Destination Gateway Genmask Flags Metric Ref Use Iface\\n"
       "0.0.0.0 192.168.1.1 0.0.0.0 UG 0 0 0 eth1\\n"
       "192.168.1.0 0.0.0.0 255.255.255.0 U 0 0 0 eth0\\n",
       "eth1"},
      {"Kernel IP routing table\\nDestination Gateway Genmask Flags Metric Ref Use Iface\\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_pszTable);
    T_FAKE_NAS nas;
    Install_Nas(nas);
    Install_Conf(nas, "network_interface = eth0\nauto_select_interface = false\nfolders = ", "");
    EXPECT_EQ(SUCCESS_LINE, Set_With_Route(nas, "interface=Auto", c.m_pszTable));
    EXPECT_EQ(std::string("auto_select_interface = true\nnetwork_interface = ") + c.m_pszStored +
                  "\nfolders = ",
              nas.Read(KVX_CONF_PATH));
  }
}

// SHARE.conf names are paired with /volume1/NAME paths in KVX.conf. Adding an existing name or an
// already shared path succeeds without a change. A change touches only the first entry with the
// old name, and renaming onto an existing name is dropped. A null m_pszShareAfter means the
// request was refused.
TEST(SetSetting, FolderEdits) {
  struct Case {
    const char* m_pszWhat;
    const char* m_pszShare;  // before; paths are /volume1/NAME
    std::string m_strParams;
    const char* m_pszBody;
    const char* m_pszShareAfter;
    const char* m_pszUtf8After;  // null: files unchanged
  } cases[] = {
      {"add", "Music\nVideo\n", "addfoldername=Photo&addfolderpath=%2FPhoto%2F%2FHoliday%2F",
       SUCCESS_LINE, "Music\nVideo\nPhoto\n",
       "folders = /volume1/Music,/volume1/Video,/volume2/Photo/Holiday,"},
      {"add an existing name: path not even converted", "Music\nVideo\n",
       "addfoldername=Video&addfolderpath=%2FNowhere", SUCCESS_LINE, "Music\nVideo\n",
       "folders = /volume1/Music,/volume1/Video,"},
      {"add a path already shared", "Music\nVideo\n",
       "addfoldername=Tunes&addfolderpath=%2FMusic%2F", SUCCESS_LINE, "Music\nVideo\n",
       "folders = /volume1/Music,/volume1/Video,"},
      {"delete the only folder", "Music\n", "delfolder=Video", DEL_FOLDER_LINE, nullptr, nullptr},
      {"delete the only folder and add another", "Music\n",
       "delfolder=Music&addfoldername=Photo&addfolderpath=%2FPhoto", DEL_FOLDER_LINE, nullptr, nullptr},
      {"delete from an empty list", "", "delfolder=Music", SUCCESS_LINE, "", "folders = "},
      {"delete the first of two equal names", "Music\nVideo\nMusic\n", "delfolder=Music",
       SUCCESS_LINE, "Video\nMusic\n", "folders = /volume1/Video,/volume1/Music,"},
      {"delete and add the same name moves it to the end", "Music\nVideo\nBooks\n",
       "delfolder=Music&addfoldername=Music&addfolderpath=%2FPhoto", SUCCESS_LINE,
       "Video\nBooks\nMusic\n", "folders = /volume1/Video,/volume1/Books,/volume2/Photo,"},
      {"rename onto an existing name", "Music\nVideo\n",
       "oldfoldername=Music&newfoldername=Video&newfolderpath=%2FPhoto", SUCCESS_LINE,
       "Music\nVideo\n", "folders = /volume1/Music,/volume1/Video,"},
      {"rename onto the name just added", "Music\nVideo\n",
       "addfoldername=Photo&addfolderpath=%2FPhoto&oldfoldername=Music&newfoldername=Photo",
       SUCCESS_LINE, "Music\nVideo\nPhoto\n",
       "folders = /volume1/Music,/volume1/Video,/volume2/Photo,"},
      {"same name, new path keeps the place", "Music\nVideo\n",
       "oldfoldername=Music&newfoldername=Music&newfolderpath=%2FBooks", SUCCESS_LINE,
       "Music\nVideo\n", "folders = /volume2/Books,/volume1/Video,"},
      {"new name only keeps the path", "Music\nVideo\n",
       "oldfoldername=Music&newfoldername=Tunes", SUCCESS_LINE, "Tunes\nVideo\n",
       "folders = /volume1/Music,/volume1/Video,"},
      {"new path only keeps the name", "Music\nVideo\n",
       "oldfoldername=Video&newfolderpath=%2FPhoto", SUCCESS_LINE, "Music\nVideo\n",
       "folders = /volume1/Music,/volume2/Photo,"},
      {"change touches the first of two equal names", "Music\nVideo\nMusic\n",
       "oldfoldername=Music&newfoldername=Tunes&newfolderpath=%2FBooks", SUCCESS_LINE,
       "Tunes\nVideo\nMusic\n", "folders = /volume2/Books,/volume1/Video,/volume1/Music,"},
      {"change a name no entry has", "Music\nVideo\n",
       "oldfoldername=Nobody&newfoldername=Tunes", SUCCESS_LINE, "Music\nVideo\n",
       "folders = /volume1/Music,/volume1/Video,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_pszWhat);
    T_FAKE_NAS nas;
    Install_Nas(nas);
    std::string folders = "folders = ";
    std::string share = c.m_pszShare;
    // For "Music\nVideo\n" this builds "folders = /volume1/Music,/volume1/Video,"; an empty
    // SHARE.conf leaves "folders = ".
    for (size_t pos = 0, nl; (nl = share.find('\n', pos)) != std::string::npos; pos = nl + 1)
      folders += "/volume1/" + share.substr(pos, nl - pos) + ",";
    Install_Conf(nas, folders, share);
    const std::string before = Conf_Snapshot(nas);
    EXPECT_EQ(c.m_pszBody, Set(nas, c.m_strParams));
    // A refused request must leave every file as it was.
    if (!c.m_pszShareAfter) {
      EXPECT_EQ(before, Conf_Snapshot(nas));
      continue;
    }
    EXPECT_EQ(c.m_pszShareAfter, nas.Read(SHARE_CONF_PATH));
    EXPECT_EQ(c.m_pszUtf8After, nas.Read(UTF8_PATH));
  }
}

// Every edit here comes to nothing: Nobody is absent, Music already exists once trimmed, and Video
// is taken. Even so, the files are rewritten in the normal form: the comment is dropped, keys get
// " = " and are sorted, and SHARE.conf names are trimmed.
TEST(SetSetting, RequestWhoseEditsAllFailStillRewrites) {
  T_FAKE_NAS nas;
  Install_Nas(nas);
  Install_Conf(nas, "# note\nserver_name=Den\nlanguage  =  en\nfolders = /volume1/Music,/volume1/Video,",
               "  Music  \nVideo\n");
  EXPECT_EQ(SUCCESS_LINE, Set(nas, "delfolder=Nobody&addfoldername=Music&addfolderpath=%2FPhoto&"
                               "oldfoldername=Music&newfoldername=Video"));
  EXPECT_EQ("language = en\nserver_name = Den\nfolders = /volume1/Music,/volume1/Video,",
            nas.Read(KVX_CONF_PATH));
  EXPECT_EQ("Music\nVideo\n", nas.Read(SHARE_CONF_PATH));
  EXPECT_EQ("folders = /volume1/Music,/volume1/Video,", nas.Read(UTF8_PATH));
}

TEST(SetSetting, MalformedBlacklistsChangeNothing) {
  // Each malformed list is refused with BAD_REQUEST_LINE even when it comes with a valid name
  // edit, and no file changes.
  for (const std::string& blacklist : MALFORMED_BLACKLISTS) {
    SCOPED_TRACE(blacklist);
    T_FAKE_NAS nas;
    Install_Nas(nas);
    Install_Conf(nas, "ip_filter = 10.0.0.1,\nserver_name = Den\nfolders = /volume1/Music,",
                 "Music\n");
    const std::string before = Conf_Snapshot(nas);
    EXPECT_EQ(BAD_REQUEST_LINE, Set(nas, "name=New&blacklist=" + Url_Encode(blacklist)));
    EXPECT_EQ(before, Conf_Snapshot(nas));
  }
}

// Requests that arrive together each read, edit and write under the
// configuration locks, so none loses another's change.
TEST(SetSetting, ConcurrentAdditionsAllSurvive) {
  // Every share is listed in nas.conf so that each added path converts, and the only way an
  // addition can be lost is an overlap of read, edit and write.
  const int kRequests = 20;
  T_FAKE_NAS nas;
  std::string shares = "[Shares]\n";
  for (int i = 0; i < kRequests; ++i)
    shares += "Share" + std::to_string(i) + " = /volume1/Share" + std::to_string(i) + "\n";
  nas.Write(NAS_CONF_PATH, shares);
  Install_Conf(nas, "server_name = Den\nfolders = /volume1/Music,", "Music\n");

  // All started before any is collected, from this one thread.
  std::vector<T_STARTED_CGI> requests;
  // All requests are started before any is finished, so their runs can overlap.
  for (int i = 0; i < kRequests; ++i) {
    const std::string name = "Share" + std::to_string(i);
    T_CGI_REQUEST request;
    request.m_strMethod = "POST";
    request.m_strQuery = "act=set&addfoldername=" + name + "&addfolderpath=%2F" + name;
    requests.push_back(nas.Start_Cgi(request));
  }
  std::vector<std::string> bodies;
  for (T_STARTED_CGI& request : requests) bodies.push_back(nas.Finish_Cgi(request).m_strBody);

  for (int i = 0; i < kRequests; ++i) EXPECT_EQ(SUCCESS_LINE, bodies[i]) << i;
  const std::string share = nas.Read(SHARE_CONF_PATH);
  const std::string kvx = nas.Read(KVX_CONF_PATH);
  // Music must still come first: concurrent additions only append.
  EXPECT_EQ(0u, share.find("Music\n"));
  for (int i = 0; i < kRequests; ++i) {
    const std::string name = "Share" + std::to_string(i);
    EXPECT_NE(std::string::npos, share.find(name + "\n")) << name;
    EXPECT_NE(std::string::npos, kvx.find("/volume1/" + name + ",")) << name;
  }
  // The checkname action reports Share7 as a name already in use, so the concurrent additions can
  // be read back through the program itself.
  T_CGI_RESULT listing = nas.Get("act=checkname&value=Share7");
  EXPECT_EQ(
      "{ \"success\": false, \"error_code\": 5008, \"error_msg\": \"The name has been used\" }\n",
      listing.m_strBody);
  // The text up to the first comma must be the original server_name and the Music path, unchanged
  // by the twenty rewrites.
  EXPECT_EQ(std::string("server_name = Den\nfolders = /volume1/Music,"),
            kvx.substr(0, kvx.find(',') + 1));
}
