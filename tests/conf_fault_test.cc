// A decided change of KVX.conf, SHARE.conf and UTF8 survives every single
// failing file call: a `set` that changes all three, the `restore` of the
// entry it made, its `revert` after a later change, a `restart` and the
// first read with a change left half made, each run with its first file
// call failed, then its second, and so on to its last, with each errno the
// call can meet. After every fault point the first request without faults
// sees the old configuration or the new one whole, and leaves it
// complete: a change that was decided is never given up. Each test prints how many fault points it checked.
// TALLOWCAST_CRASH_TEST_CGI tries another build.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "conf/app_paths.h"
#include "tests/conf_crash_fixture.h"
#include "tests/fake_nas.h"
#include "tests/fault_points.h"
#include "tests/test_vocabulary.h"

// Natively only, as the crash tests: strace would record the emulator.
#ifdef TALLOWCAST_STATIC_CGI

namespace {

typedef std::map<std::string, std::string> T_DIR_FILES;  // name: content

// Not the default, so that a file rewritten without its old file's mode
// shows.
const mode_t kConfMode = 0640;

// The folders' order in a listing before and after the `set`; the
// `restore` and the `revert` of its entry go back from the one to the
// other.
const char kOldOrder[] = "123456";
const char kNewOrder[] = "234561";

// A configuration as the files of kvx/ hold it, and as a listing shows it.
struct T_CONF_STATE {
  T_DIR_FILES m_mFiles;
  std::string m_strOrder;
};

// A request that changes all three files, the NAS it starts from and what
// it leaves.
struct T_CHANGE {
  T_CONF_STATE m_before;
  T_CGI_REQUEST m_request;
  T_CONF_STATE m_after;
};

// The configuration's three files, as the media server would read them.
std::string Conf_Text(const T_DIR_FILES& files) {
  std::string text;
  for (const char* name : {"KVX.conf", "SHARE.conf", "UTF8"}) {
    const auto file = files.find(name);
    text += (file == files.end() ? "-" : file->second) + "|";
  }
  return text;
}

// The mode bits of each of the three files that is there and not kConfMode.
std::string Odd_Modes(const T_FAKE_NAS& nas) {
  std::string odd;
  for (const char* path : {KVX_CONF_PATH, SHARE_CONF_PATH, UTF8_PATH}) {
    struct stat st;
    if (stat(nas.Path(path).c_str(), &st) == 0 && (st.st_mode & 07777) != kConfMode)
      odd += std::string(path) + " ";
  }
  return odd;
}

T_CGI_REQUEST Request_Of(const char* program, const std::string& query,
                         const std::string& body = "") {
  T_CGI_REQUEST request;
  request.m_pszProgram = program;
  request.m_strQuery = query;
  if (!body.empty() || query == "act=restart") {
    request.m_strMethod = "POST";
    request.m_strBody = body;
  }
  return request;
}

class ConfFaults : public ::testing::Test {
 protected:
  // The six folders' configuration, the configuration after the `set`
  // that moves the first folder to the end (all three files change), and
  // that change decided with its second rename failed: new names beside
  // old paths on the disk, until a request completes it. And the
  // configuration after the `restore` of the entry that the `set` made,
  // and the one after a later change of the language and then the
  // `revert` of that entry, which keeps the language.
  void SetUp() override {
    m_pszProgram = Crash_Test_Program();
    Install_Six_Folders(m_nas);
    m_mOld = Kvx_Files(m_nas);
    m_requestSet = Request_Of(m_pszProgram, "act=set", Move_To_End_Body("Folder1"));
    // Every lock file made, so that every run makes the same calls.
    ASSERT_EQ(SUCCESS_LINE, m_nas.Run_Cgi(m_requestSet).m_strBody);
    m_mNew = Kvx_Files(m_nas);
    ASSERT_NE(m_mOld, m_mNew);
    ASSERT_EQ(kNewOrder, Paired_Names(Listing()));
    m_requestRestore = Request_Of(m_pszProgram, "act=restore", Undo_Body(1));
    ASSERT_EQ(SUCCESS_LINE, m_nas.Run_Cgi(m_requestRestore).m_strBody);
    m_mRestored = Kvx_Files(m_nas);
    ASSERT_EQ(kOldOrder, Paired_Names(Listing()));
    ASSERT_EQ(Conf_Text(m_mOld), Conf_Text(m_mRestored));
    ASSERT_NE(History_By_Name(m_mNew), History_By_Name(m_mRestored));
    Lay_Out_Kvx_Files(m_nas, m_mNew, kConfMode);
    ASSERT_EQ(SUCCESS_LINE,
              m_nas.Run_Cgi(Request_Of(m_pszProgram, "act=set", "language=de-DE")).m_strBody);
    m_mLater = Kvx_Files(m_nas);
    m_requestRevert = Request_Of(m_pszProgram, "act=revert", Undo_Body(1));
    ASSERT_EQ(SUCCESS_LINE, m_nas.Run_Cgi(m_requestRevert).m_strBody);
    m_mReverted = Kvx_Files(m_nas);
    ASSERT_EQ(kOldOrder, Paired_Names(Listing()));
    ASSERT_NE(std::string::npos, m_mReverted["KVX.conf"].find("language = de\n"));
    Lay_Out_Kvx_Files(m_nas, m_mOld, kConfMode);
    ASSERT_EQ(kOldOrder, Paired_Names(Listing()));

    T_CGI_REQUEST half = m_requestSet;
    half.m_vWrapper = {"strace", "-qq", "-o", "/dev/null", "-e", "signal=none", "-e",
                       "trace=rename,renameat,renameat2", "-e",
                       "inject=rename,renameat,renameat2:error=EIO:when=2"};
    Lay_Out_Kvx_Files(m_nas, m_mOld, kConfMode);
    ASSERT_EQ(CONF_FILES_LINE, m_nas.Run_Cgi(half).m_strBody);
    m_mHalfMade = Kvx_Files(m_nas);
    ASSERT_TRUE(m_mHalfMade.count("CONF.commit")) << "no change was left half made";
    ASSERT_NE(Conf_Text(m_mOld), Conf_Text(m_mHalfMade));
    ASSERT_NE(Conf_Text(m_mNew), Conf_Text(m_mHalfMade));
  }

  std::string Listing() {
    return m_nas.Run_Cgi(Request_Of(m_pszProgram, SIX_FOLDERS_LISTING)).m_strBody;
  }

  enum T_OUTCOME { OLD, NEW, OLD_OR_NEW };

  // The `set` of the six folders, and the `restore` of its entry.
  T_CHANGE Set_Change() const {
    return {{m_mOld, kOldOrder}, m_requestSet, {m_mNew, kNewOrder}};
  }
  T_CHANGE Restore_Change() const {
    return {{m_mNew, kNewOrder}, m_requestRestore, {m_mRestored, kOldOrder}};
  }
  T_CHANGE Revert_Change() const {
    return {{m_mLater, kNewOrder}, m_requestRevert, {m_mReverted, kOldOrder}};
  }

  // What the first request without faults makes of the NAS a faulted one
  // left: it must list the configuration `outcome` names (of `change`,
  // the set's when none is given), whole, and leave exactly its files
  // behind, with their modes. An empty string, or what is wrong.
  std::string Check_After(T_OUTCOME outcome) { return Check_After(outcome, Set_Change()); }
  std::string Check_After(T_OUTCOME outcome, const T_CHANGE& change) {
    const std::string order = Paired_Names(Listing());
    // The history in step: exactly the entries of the change made, if any.
    const T_DIR_FILES files = History_By_Name(Kvx_Files(m_nas));
    const bool old_ok = outcome != NEW, new_ok = outcome != OLD;
    std::string wrong;
    if (!(old_ok && order == change.m_before.m_strOrder) &&
        !(new_ok && order == change.m_after.m_strOrder))
      wrong += "the next listing shows \"" + order + "\"; ";
    if (!(old_ok && files == History_By_Name(change.m_before.m_mFiles)) &&
        !(new_ok && files == History_By_Name(change.m_after.m_mFiles)))
      wrong += std::string("the files after it are not ") +
               (outcome == OLD ? "the old ones" : outcome == NEW ? "the new ones" : "old or new") +
               ": " + Conf_Text(files) + " (" + std::to_string(files.size()) + " files); ";
    if (!Odd_Modes(m_nas).empty()) wrong += "mode lost: " + Odd_Modes(m_nas);
    return wrong;
  }

  // Runs `request` from the NAS that `start` lays out, failing each of its
  // file calls in turn with each of its errnos; `check` judges each run
  // (an empty string, or what is wrong). Prints the count as `what`.
  void Fail_Each_Call(const char* what, const T_DIR_FILES& start, const T_CGI_REQUEST& request,
                      const std::function<std::string(size_t index, const T_FILE_CALL& call,
                                                      const T_CGI_RESULT& result)>& check) {
    Lay_Out_Kvx_Files(m_nas, start, kConfMode);
    const std::vector<T_FILE_CALL> calls = Record_File_Calls(m_nas, request);
    size_t points = 0, failing = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      for (int error : calls[i].m_vErrors) {
        Lay_Out_Kvx_Files(m_nas, start, kConfMode);
        Before_Each();
        const T_FAULTED_RUN run = Run_With_Fault(m_nas, request, calls[i], error);
        ++points;
        std::string wrong = run.m_bReached ? check(i, calls[i], run.m_cgiResult)
                                           : "the request did not reach it";
        if (wrong.empty()) continue;
        if (++failing <= 5)
          ADD_FAILURE() << what << ", " << Fault_Name(calls[i], error) << ": " << wrong
                        << "\n  answer: " << run.m_cgiResult.m_strBody;
      }
    }
    printf("fault test: %s: %zu file calls, %zu fault points checked, %zu failing\n", what,
           calls.size(), points, failing);
    EXPECT_EQ(0u, failing);
  }

  virtual void Before_Each() {}

  T_FAKE_NAS m_nas;
  const char* m_pszProgram = nullptr;
  T_DIR_FILES m_mOld, m_mNew, m_mHalfMade, m_mRestored, m_mLater, m_mReverted;
  T_CGI_REQUEST m_requestSet, m_requestRestore, m_requestRevert;
};

// Each request that commits a change of all three files.
enum T_CHANGE_KIND { SET, RESTORE, REVERT };
const char* const kChangeNames[] = {"Set", "Restore", "Revert"};

// Names a row in gtest's messages.
void PrintTo(T_CHANGE_KIND kind, std::ostream* out) { *out << kChangeNames[kind]; }

class ConfFaultsChange : public ConfFaults, public ::testing::WithParamInterface<T_CHANGE_KIND> {
 protected:
  T_CHANGE Change() const {
    return GetParam() == SET ? Set_Change() : GetParam() == RESTORE ? Restore_Change()
                                                                    : Revert_Change();
  }
};

}  // namespace

// Before the record is on the disk a failure changes nothing and answers
// 5006; once it is (the directory and the history folder flushed with
// it), the change is decided
// and must come out whole whatever fails after. A success answer means
// the change is made.
TEST_P(ConfFaultsChange, ChangeOfThreeFilesSurvivesEachFailingCall) {
  const T_CHANGE change = Change();
  Lay_Out_Kvx_Files(m_nas, change.m_before.m_mFiles, kConfMode);
  // Decided once kvx/ and its history folder are flushed with the record.
  const std::vector<T_FILE_CALL> calls = Record_File_Calls(m_nas, change.m_request);
  const int decided = std::max(Directory_Flush(calls, m_nas.Path(KVX_DIR)),
                               Directory_Flush(calls, m_nas.Path(HISTORY_DIR)));
  ASSERT_GE(Directory_Flush(calls, m_nas.Path(KVX_DIR)), 0) << "no flush of kvx/ recorded";
  ASSERT_GE(Directory_Flush(calls, m_nas.Path(HISTORY_DIR)), 0) << "no flush of history/";
  const char* const what[] = {"set of three files", "restore of three files",
                              "revert of three files"};
  Fail_Each_Call(what[GetParam()],
                 change.m_before.m_mFiles, change.m_request,
                 [&](size_t index, const T_FILE_CALL&, const T_CGI_RESULT& result) {
                   const std::string& body = result.m_strBody;
                   std::string wrong;
                   if (!body.empty() && body != SUCCESS_LINE &&
                       body.find("\"success\": false") == std::string::npos)
                     wrong += "an answer neither success nor error; ";
                   // An error before the decision changes nothing; an
                   // unanswered request (its answer could not be written)
                   // may have done either.
                   T_OUTCOME outcome = body.empty() ? OLD_OR_NEW : OLD;
                   if (body == SUCCESS_LINE || static_cast<int>(index) > decided) outcome = NEW;
                   return wrong + Check_After(outcome, change);
                 });
}

INSTANTIATE_TEST_SUITE_P(Requests, ConfFaultsChange, ::testing::Values(SET, RESTORE, REVERT),
                         [](const ::testing::TestParamInfo<T_CHANGE_KIND>& info) {
                           return std::string(kChangeNames[info.param]);
                         });

namespace {

// The media server's control script stand-in notes what it would start
// on: the three files as they are when it runs.
class ConfFaultsRestart : public ConfFaults {
 protected:
  void SetUp() override {
    ConfFaults::SetUp();
    m_nas.Make_Dir("/tmp");
    m_nas.Write(CONTROL_SCRIPT_PATH,
                "#!/bin/sh\nk=\"$NAS_ROOT" KVX_DIR "\"\n"
                "for f in KVX.conf SHARE.conf UTF8; do cat \"$k/$f\"; printf '|'; done "
                "> \"$NAS_ROOT/tmp/started-on\"\n",
                0755);
  }
  void Before_Each() override { unlink(m_nas.Path("/tmp/started-on").c_str()); }
};

}  // namespace

// The media server is never reloaded on a half-made change, and the change
// is never given up: whatever call fails, the next request completes it.
TEST_F(ConfFaultsRestart, RestartWithAChangeHalfMadeSurvivesEachFailingCall) {
  Fail_Each_Call("restart with a change half made", m_mHalfMade,
                 Request_Of(m_pszProgram, "act=restart"),
                 [&](size_t, const T_FILE_CALL&, const T_CGI_RESULT& result) {
                   std::string wrong;
                   const bool started = m_nas.Exists("/tmp/started-on");
                   if (started && m_nas.Read("/tmp/started-on") != Conf_Text(m_mNew))
                     wrong += "the server was started on " + m_nas.Read("/tmp/started-on") + "; ";
                   if (result.m_strBody == SUCCESS_LINE && !started)
                     wrong += "success without the control script; ";
                   return wrong + Check_After(NEW);
                 });
}

// The first request to read the configuration after a change was decided
// and left half made: its answer is the new configuration whole, or an
// error, never new names beside old paths; and the change survives.
TEST_F(ConfFaults, FirstReadAfterADecidedChangeSurvivesEachFailingCall) {
  Fail_Each_Call("first read of a change half made", m_mHalfMade,
                 Request_Of(m_pszProgram, SIX_FOLDERS_LISTING),
                 [&](size_t, const T_FILE_CALL&, const T_CGI_RESULT& result) {
                   std::string wrong;
                   const std::string& body = result.m_strBody;
                   if (!body.empty() && body.find("\"success\": false") == std::string::npos &&
                       Paired_Names(body) != kNewOrder)
                     wrong += "it answered neither the new folders nor an error; ";
                   return wrong + Check_After(NEW);
                 });
}

#endif  // TALLOWCAST_STATIC_CGI
