// A `set` that moves the first folder to the end of the list, and the
// `restore` or `revert` of the entry it made, cut short by a kill at a
// random moment, and by a power loss after each of their file system
// calls (the revert after a later change of the language): afterwards
// every request sees the old configuration or the new one whole, never
// names paired with other folders' paths, and the history holds an entry
// exactly for each change that happened.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "conf/app_paths.h"
#include "tests/conf_crash_fixture.h"
#include "tests/fake_nas.h"
#include "tests/test_vocabulary.h"

// Natively only: under qemu-user the kills would land in the emulator's
// start, and strace would record the emulator.
#ifdef TALLOWCAST_STATIC_CGI

namespace {

typedef std::map<std::string, std::string> T_DIR_FILES;  // name: content

long Env_Number(const char* name, long fallback) {
  const char* text = getenv(name);
  return text && *text ? strtol(text, nullptr, 10) : fallback;
}

// The names of the files at rest, and of any temporary: the history's
// entries and copies are checked apart.
std::set<std::string> Names_Of(const T_DIR_FILES& files) {
  std::set<std::string> names;
  for (const auto& file : files)
    if (!Is_Kept_History_File(file.first)) names.insert(file.first);
  return names;
}

// The name of the folder listed first, which the reordering `set` moves.
std::string First_Folder(const std::string& order) { return "Folder" + order.substr(0, 1); }

// The requests killed, in turn: a reordering `set`, and the undo of the
// entry that the last `set` made, which puts the order back: its `restore`
// and its `revert` by turns.
enum T_KILLED_KIND { KILLED_SET, KILLED_RESTORE, KILLED_REVERT, KILLED_KINDS };
const char* const kKilledNames[KILLED_KINDS] = {"set", "restore", "revert"};
const char* const kKilledQueries[KILLED_KINDS] = {"act=set", "act=restore", "act=revert"};

// What the kills of one kind of request did.
struct T_KILL_COUNTS {
  long m_nTried = 0;
  long m_nKilled = 0;    // landed before the request's end
  long m_nHalfMade = 0;  // and left a change pending
};

}  // namespace

// Kills land anywhere from the program's start to past its end (the
// kill's delay is drawn from 0 to 1.5 times the time of the same request
// unkilled). Once a `set` has made a change, the next request killed is
// the `restore` or the `revert` of its entry, by turns; else another `set`.
// TALLOWCAST_KILL_ROUNDS, TALLOWCAST_KILL_SECONDS and TALLOWCAST_KILL_SEED
// change the number of kills, the time they may take and the seed (printed).
TEST(ConfCrash, KilledReorderingSetOrUndoLeavesEveryNameWithItsPath) {
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  const char* program = Crash_Test_Program();
  const std::set<std::string> files_at_rest = Names_Of(Kvx_Files(nas));

  const std::string listing = Run_Request(nas, program, SIX_FOLDERS_LISTING).m_strBody;
  std::string order = Paired_Names(listing);
  ASSERT_EQ("123456", order) << listing;
  using T_CLOCK = std::chrono::steady_clock;
  // Each kind once unkilled: a set, the restore of its entry, a set again
  // and the revert of its entry (each undo at place N of entry N).
  long unkilled_us[KILLED_KINDS];
  const T_KILLED_KIND timed[] = {KILLED_SET, KILLED_RESTORE, KILLED_SET, KILLED_REVERT};
  for (size_t at = 0; at < sizeof timed / sizeof timed[0]; ++at) {
    const T_KILLED_KIND k = timed[at];
    const auto started = T_CLOCK::now();
    ASSERT_EQ(SUCCESS_LINE, Run_Request(nas, program, kKilledQueries[k],
                                        k == KILLED_SET ? Move_To_End_Body(First_Folder(order))
                                                        : Undo_Body(static_cast<long>(at)))
                                .m_strBody);
    unkilled_us[k] =
        std::chrono::duration_cast<std::chrono::microseconds>(T_CLOCK::now() - started).count();
  }

  const unsigned seed =
      static_cast<unsigned>(Env_Number("TALLOWCAST_KILL_SEED", std::random_device()()));
  const long rounds = Env_Number("TALLOWCAST_KILL_ROUNDS", 300);
  const long seconds = Env_Number("TALLOWCAST_KILL_SECONDS", 30);
  printf("kill test: seed %u (TALLOWCAST_KILL_SEED), one set takes %ld us, one restore %ld us, "
         "one revert %ld us\n",
         seed, unkilled_us[KILLED_SET], unkilled_us[KILLED_RESTORE], unkilled_us[KILLED_REVERT]);
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us[KILLED_KINDS];
  for (int k = 0; k < KILLED_KINDS; ++k)
    delay_us[k] = std::uniform_int_distribution<long>(1, unkilled_us[k] * 3 / 2 + 1);

  long round = 0, mispaired = 0, left_over = 0, out_of_step = 0;
  T_KILL_COUNTS counts[KILLED_KINDS];
  // The kind of request last killed, the entry of the last change a `set`
  // made (0 when the newest change is none of a set's), and the kind of
  // undo tried on the next one.
  T_KILLED_KIND kind = KILLED_REVERT;
  long set_entry = 0;
  T_KILLED_KIND undo = KILLED_REVERT;
  // The history in step: each change seen (the order moved) numbered one
  // entry more, whose copy of KVX.conf is the one it replaced; no change,
  // no entry.
  T_HISTORY_STATE history = History_State();
  std::string kvx_before = nas.Read(KVX_CONF_PATH);
  std::string order_before = Paired_Names(Run_Request(nas, program, SIX_FOLDERS_LISTING).m_strBody);
  ASSERT_EQ(4, history.m_nNewest);
  const auto deadline = T_CLOCK::now() + std::chrono::seconds(seconds);
  // Past the deadline only until a kill of each kind has met a change half
  // made: on a busy machine a few slow rounds must not leave that unchecked.
  const auto each_half_made = [&counts] {
    for (const T_KILL_COUNTS& count : counts)
      if (count.m_nHalfMade == 0) return false;
    return true;
  };
  for (; round < rounds && (T_CLOCK::now() < deadline || !each_half_made()); ++round) {
    order = Paired_Names(Run_Request(nas, program, SIX_FOLDERS_LISTING).m_strBody);
    if (order.empty()) {
      ++mispaired;
      ADD_FAILURE() << "round " << round << ": a name lost its own path";
      Install_Six_Folders(nas);
      order = order_before = "123456";
      history = History_State();
      set_entry = 0;
    }
    if (Names_Of(Kvx_Files(nas)) != files_at_rest) ++left_over;
    const T_HISTORY_STATE now = History_State();
    const bool changed = order != order_before;
    if (now.m_nNewest != history.m_nNewest + (changed ? 1 : 0) ||
        (changed && now.m_strReplacedKvx != kvx_before)) {
      ++out_of_step;
      ADD_FAILURE() << "round " << round << ": entry " << now.m_nNewest << " after "
                    << history.m_nNewest << (changed ? " and a change" : " and no change");
    }
    if (changed && kind == KILLED_SET)
      undo = undo == KILLED_RESTORE ? KILLED_REVERT : KILLED_RESTORE;
    if (changed) set_entry = kind == KILLED_SET ? now.m_nNewest : 0;
    history = now;
    kvx_before = nas.Read(KVX_CONF_PATH);
    order_before = order;

    char delay[32];
    kind = set_entry ? undo : KILLED_SET;
    snprintf(delay, sizeof delay, "%.6f", delay_us[kind](random) / 1e6);
    T_CGI_REQUEST request;
    request.m_pszProgram = program;
    request.m_strMethod = "POST";
    request.m_strQuery = kKilledQueries[kind];
    request.m_strBody =
        kind == KILLED_SET ? Move_To_End_Body(First_Folder(order)) : Undo_Body(set_entry);
    request.m_vWrapper = {"timeout", "-s", "KILL", delay};
    T_KILL_COUNTS& count = counts[kind];
    ++count.m_nTried;
    if (nas.Run_Cgi(request).m_nExitStatus == 128 + 9) ++count.m_nKilled;
    if (Names_Of(Kvx_Files(nas)) != files_at_rest) ++count.m_nHalfMade;
  }
  if (Paired_Names(Run_Request(nas, program, SIX_FOLDERS_LISTING).m_strBody).empty())
    ++mispaired;
  if (Names_Of(Kvx_Files(nas)) != files_at_rest) ++left_over;
  for (int k = 0; k < KILLED_KINDS; ++k)
    printf("kill test: %s: %ld kills tried, %ld landed before the end (%ld left a change "
           "pending)\n",
           kKilledNames[k], counts[k].m_nTried, counts[k].m_nKilled, counts[k].m_nHalfMade);
  printf("kill test: %ld mispaired, %ld times files were left after a reading request, %ld "
         "times the history was out of step\n",
         mispaired, left_over, out_of_step);
  EXPECT_EQ(0, mispaired);
  EXPECT_EQ(0, out_of_step);
  EXPECT_EQ(0, left_over);
  for (int k = 0; k < KILLED_KINDS; ++k)
    EXPECT_GT(counts[k].m_nHalfMade, 0) << "no kill met a change half made by a "
                                         << kKilledNames[k];
}

namespace {

// What the disk holds of one directory, and what a power loss may keep of
// the calls made since, as the crash-consistency studies model a file
// system: a write or truncation not yet covered by a flush of its file, and
// a create, rename or unlink not yet covered by a flush of the directory,
// may be lost; those on one file (or name) survive in the order made, those
// on different ones in any order. A rename is kept or lost whole.
class T_DISK_MODEL {
 public:
  explicit T_DISK_MODEL(const T_DIR_FILES& files) {
    for (const auto& file : files) {
      m_mDurableNames[file.first] = m_vInodes.size();
      m_mLiveNames[file.first] = m_vInodes.size();
      m_vInodes.push_back({file.second, {}});
    }
  }

  // One line of strace's record (-xx: every string in hex). Calls on other
  // directories, and failed calls, change nothing here. The files of the
  // history folder below `dir` are named "history/NAME", and flushed with
  // it: the program makes its calls there relative to the folder's
  // descriptor.
  void Apply(const std::string& line, const std::string& dir) {
    // strace pads short calls: "fsync(3)        = 0".
    const size_t open_paren = line.find('('), equals = line.rfind(" = ");
    if (open_paren == std::string::npos || equals == std::string::npos) return;
    const size_t result_at = line.rfind(')', equals);
    if (result_at == std::string::npos || result_at < open_paren) return;
    const std::string call = line.substr(0, open_paren);
    const long result = strtol(line.c_str() + equals + 3, nullptr, 10);
    if (result < 0) return;
    std::vector<std::string> args;
    for (size_t pos = open_paren + 1; pos < result_at;) {
      size_t comma = line.find(", ", pos);
      if (comma == std::string::npos || comma > result_at) comma = result_at;
      args.push_back(line.substr(pos, comma - pos));
      pos = comma + 2;
    }
    const std::string history = "history";
    // The path of `arg` as the call names it, relative to `dir_arg` (a
    // descriptor, or AT_FDCWD) when not empty, from the top of `dir`.
    auto relative = [&](const std::string& dir_arg, const std::string& arg, std::string& path) {
      path = Unquote(arg);
      if (!dir_arg.empty() && dir_arg != "AT_FDCWD") {
        const auto fd = m_mFds.find(strtol(dir_arg.c_str(), nullptr, 10));
        if (fd == m_mFds.end() || fd->second.m_nInode >= 0) return false;
        if (fd->second.m_nInode == kHistoryFd) path = history + "/" + path;
        return true;
      }
      if (path == dir) {
        path.clear();
        return true;
      }
      if (path.compare(0, dir.size() + 1, dir + "/") != 0) return false;
      path.erase(0, dir.size() + 1);
      return true;
    };
    // A file's name: a plain name in `dir`, or one in its history folder.
    auto name_in_dir = [&](const std::string& dir_arg, const std::string& arg,
                           std::string& name) {
      if (!relative(dir_arg, arg, name) || name.empty()) return false;
      const size_t slash = name.find('/');
      return slash == std::string::npos ||
             (name.compare(0, slash, history) == 0 &&
              name.find('/', slash + 1) == std::string::npos && name.size() > slash + 1 &&
              name.substr(slash + 1) != ".");
    };
    std::string name, to;
    if (call == "openat" && args.size() >= 3) {
      std::string path;
      if (relative(args[0], args[1], path) && (path.empty() || path == history ||
                                               path == history + "/.")) {
        m_mFds[result] = {path.empty() ? kDirFd : kHistoryFd, 0};
      } else if (name_in_dir(args[0], args[1], name)) {
        const bool create = args[2].find("O_CREAT") != std::string::npos;
        auto live = m_mLiveNames.find(name);
        size_t inode;
        if (live == m_mLiveNames.end()) {
          if (!create) return;
          inode = m_vInodes.size();
          m_vInodes.push_back({"", {}});
          m_mLiveNames[name] = inode;
          m_vPendingDir.push_back({CREATE, name, "", inode});
        } else {
          inode = live->second;
          if (args[2].find("O_TRUNC") != std::string::npos)
            m_vInodes[inode].m_vPending.push_back({true, 0, ""});
        }
        m_mFds[result] = {static_cast<long>(inode), 0};
      }
    } else if (call == "write" && args.size() == 3 && m_mFds.count(strtol(args[0].c_str(), nullptr, 10))) {
      T_FD& fd = m_mFds[strtol(args[0].c_str(), nullptr, 10)];
      const std::string data = Unquote(args[1]).substr(0, result);
      if (fd.m_nInode >= 0) m_vInodes[fd.m_nInode].m_vPending.push_back({false, fd.m_nOffset, data});
      fd.m_nOffset += data.size();
    } else if (call == "ftruncate" && args.size() == 2 &&
               m_mFds.count(strtol(args[0].c_str(), nullptr, 10))) {
      const T_FD& fd = m_mFds[strtol(args[0].c_str(), nullptr, 10)];
      if (fd.m_nInode >= 0)
        m_vInodes[fd.m_nInode].m_vPending.push_back(
            {true, static_cast<size_t>(strtol(args[1].c_str(), nullptr, 10)), ""});
    } else if ((call == "fsync" || call == "fdatasync") && args.size() == 1 &&
               m_mFds.count(strtol(args[0].c_str(), nullptr, 10))) {
      const T_FD& fd = m_mFds[strtol(args[0].c_str(), nullptr, 10)];
      if (fd.m_nInode < 0) {
        // Each folder's own changes become durable with it.
        std::vector<T_DIR_OP> other;
        for (const T_DIR_OP& op : m_vPendingDir) {
          if ((op.m_strName.compare(0, history.size() + 1, history + "/") == 0) ==
              (fd.m_nInode == kHistoryFd))
            Apply_Dir_Op(op, m_mDurableNames);
          else
            other.push_back(op);
        }
        m_vPendingDir.swap(other);
      } else {
        T_INODE& inode = m_vInodes[fd.m_nInode];
        for (const T_DATA_OP& op : inode.m_vPending) Apply_Data_Op(op, inode.m_strDurable);
        inode.m_vPending.clear();
      }
    } else if (call == "close" && args.size() == 1) {
      m_mFds.erase(strtol(args[0].c_str(), nullptr, 10));
    } else if (call == "rename" || call == "renameat" || call == "renameat2") {
      const bool at = call != "rename";
      if (args.size() < (at ? 4u : 2u) ||
          !name_in_dir(at ? args[0] : "", args[at ? 1 : 0], name) ||
          !name_in_dir(at ? args[2] : "", args[at ? 3 : 1], to) || !m_mLiveNames.count(name))
        return;
      m_mLiveNames[to] = m_mLiveNames[name];
      m_mLiveNames.erase(name);
      m_vPendingDir.push_back({RENAME, name, to, 0});
    } else if (call == "unlink" || call == "unlinkat") {
      const bool at = call != "unlink";
      if (args.size() < (at ? 2u : 1u) || !name_in_dir(at ? args[0] : "", args[at ? 1 : 0], name))
        return;
      m_mLiveNames.erase(name);
      m_vPendingDir.push_back({UNLINK, name, "", 0});
    }
  }

  // Every state the directory could be found in after a power loss now.
  std::set<T_DIR_FILES> Crash_States() const {
    std::set<T_DIR_FILES> states;
    const size_t pending = m_vPendingDir.size();
    if (pending > 16) {
      ADD_FAILURE() << pending << " directory changes pending: too many to try every subset";
      return states;
    }
    for (unsigned kept = 0; kept < (1u << pending); ++kept) {
      if (!Keeps_Order(kept)) continue;
      std::map<std::string, size_t> names = m_mDurableNames;
      for (size_t i = 0; i < pending; ++i)
        if (kept & (1u << i)) Apply_Dir_Op(m_vPendingDir[i], names);
      Add_Data_Choices(names, names.begin(), T_DIR_FILES(), states);
    }
    return states;
  }

 private:
  enum T_DIR_KIND { CREATE, RENAME, UNLINK };
  struct T_DIR_OP {
    T_DIR_KIND m_eKind;
    std::string m_strName;
    std::string m_strTo;  // a rename's new name
    size_t m_nInode;      // a create's file
  };
  struct T_DATA_OP {
    bool m_bTruncate;  // to m_nOffset; else a write of m_strData there
    size_t m_nOffset;
    std::string m_strData;
  };
  struct T_INODE {
    std::string m_strDurable;
    std::vector<T_DATA_OP> m_vPending;
  };
  struct T_FD {
    long m_nInode;  // kDirFd, kHistoryFd: the directory, its history folder
    size_t m_nOffset;
  };
  static const long kDirFd = -1;
  static const long kHistoryFd = -2;

  static std::string Unquote(const std::string& arg) {
    std::string bytes;
    for (size_t i = arg.find('"') + 1; i + 3 < arg.size() && arg.compare(i, 2, "\\x") == 0; i += 4)
      bytes += static_cast<char>(strtol(arg.substr(i + 2, 2).c_str(), nullptr, 16));
    return bytes;
  }

  static void Apply_Dir_Op(const T_DIR_OP& op, std::map<std::string, size_t>& names) {
    if (op.m_eKind == CREATE) {
      names[op.m_strName] = op.m_nInode;
    } else if (op.m_eKind == RENAME) {
      auto from = names.find(op.m_strName);
      if (from == names.end()) return;
      names[op.m_strTo] = from->second;
      names.erase(op.m_strName);
    } else {
      names.erase(op.m_strName);
    }
  }

  static void Apply_Data_Op(const T_DATA_OP& op, std::string& content) {
    if (op.m_bTruncate) {
      content.resize(op.m_nOffset);
      return;
    }
    if (content.size() < op.m_nOffset + op.m_strData.size())
      content.resize(op.m_nOffset + op.m_strData.size());
    content.replace(op.m_nOffset, op.m_strData.size(), op.m_strData);
  }

  // True when every kept change has every earlier change to one of its
  // names kept too.
  bool Keeps_Order(unsigned kept) const {
    for (size_t j = 0; j < m_vPendingDir.size(); ++j) {
      if (!(kept & (1u << j))) continue;
      for (size_t i = 0; i < j; ++i)
        if (!(kept & (1u << i)) && Share_A_Name(m_vPendingDir[i], m_vPendingDir[j])) return false;
    }
    return true;
  }

  static bool Share_A_Name(const T_DIR_OP& a, const T_DIR_OP& b) {
    for (const std::string* x : {&a.m_strName, &a.m_strTo})
      for (const std::string* y : {&b.m_strName, &b.m_strTo})
        if (!x->empty() && *x == *y) return true;
    return false;
  }

  // Each file's content may be any prefix of its pending writes. The
  // history's files are taken whole: the record names them by size and
  // checksum as it names the temporaries, whose torn forms are tried, and
  // trying theirs too would multiply the states by two for each of them
  // with nothing new to show.
  void Add_Data_Choices(const std::map<std::string, size_t>& names,
                        std::map<std::string, size_t>::const_iterator next, T_DIR_FILES files,
                        std::set<T_DIR_FILES>& states) const {
    if (next == names.end()) {
      states.insert(files);
      return;
    }
    const T_INODE& inode = m_vInodes[next->second];
    std::string content = inode.m_strDurable;
    if (next->first.compare(0, 8, "history/") == 0) {
      for (const T_DATA_OP& op : inode.m_vPending) Apply_Data_Op(op, content);
      files[next->first] = content;
      Add_Data_Choices(names, std::next(next), files, states);
      return;
    }
    for (size_t kept = 0;; ++kept) {
      files[next->first] = content;
      Add_Data_Choices(names, std::next(next), files, states);
      if (kept == inode.m_vPending.size()) break;
      Apply_Data_Op(inode.m_vPending[kept], content);
    }
  }

  std::map<std::string, size_t> m_mDurableNames;
  std::map<std::string, size_t> m_mLiveNames;
  std::vector<T_DIR_OP> m_vPendingDir;
  std::vector<T_INODE> m_vInodes;
  std::map<long, T_FD> m_mFds;
};

// What the next requests make of one configuration: the listing, `get`,
// and the files after a further `set` (so the history must hold exactly
// the entries of the changes made).
struct T_SEEN {
  std::string m_strListing;
  std::string m_strGet;
  T_DIR_FILES m_mAfterSet;

  bool operator==(const T_SEEN& other) const {
    return m_strListing == other.m_strListing && m_strGet == other.m_strGet &&
           m_mAfterSet == other.m_mAfterSet;
  }
};

T_SEEN Seen_From(const T_FAKE_NAS& nas, const char* program) {
  T_SEEN seen;
  seen.m_strListing = Run_Request(nas, program, SIX_FOLDERS_LISTING).m_strBody;
  seen.m_strGet = Run_Request(nas, program, "act=get").m_strBody;
  Run_Request(nas, program, "act=set", "name=Further");
  seen.m_mAfterSet = History_By_Name(Kvx_Files(nas));
  return seen;
}

// A request whose power loss is tried, after the requests that lead up to
// it (each a query and a form body).
struct T_POWER_LOSS_CASE {
  const char* m_pszName;
  std::vector<std::pair<std::string, std::string>> m_vBefore;
  std::string m_strQuery;
  std::string m_strBody;
};

// The `set` that renames the NAS and moves the first folder to the end;
// the `restore` of the entry it made, which changes all back; and the
// `revert` of that entry after a later change of the language, which
// changes back what the set changed through the writer and keeps the
// language. (The revert of the newest entry commits as the restore does,
// and is among the kill test's requests.)
const std::string kRenamingSetBody = "name=Renamed&" + Move_To_End_Body("Folder1");
const T_POWER_LOSS_CASE kPowerLossCases[] = {
    {"Set", {}, "act=set", kRenamingSetBody},
    {"Restore", {{"act=set", kRenamingSetBody}}, "act=restore", Undo_Body(1)},
    {"Revert",
     {{"act=set", kRenamingSetBody}, {"act=set", "language=de-DE"}},
     "act=revert",
     Undo_Body(1)},
};

// Names a row in gtest's messages.
void PrintTo(const T_POWER_LOSS_CASE& row, std::ostream* out) { *out << row.m_pszName; }

class ConfCrashPowerLoss : public ::testing::TestWithParam<T_POWER_LOSS_CASE> {};

}  // namespace

// strace records the file system calls of one request that commits a
// change (its static program makes them itself, no library between);
// every state that a power loss after any of them could leave is laid out
// and read, and must show the old configuration or the new one whole.
// TALLOWCAST_CRASH_TEST_CGI tries another build's writer.
TEST_P(ConfCrashPowerLoss, AfterAnyCallLeavesOldOrNewWhole) {
  const T_POWER_LOSS_CASE& row = GetParam();
  T_FAKE_NAS nas;
  Install_Six_Folders(nas);
  const char* program = Crash_Test_Program();
  for (const auto& before : row.m_vBefore)
    ASSERT_EQ(SUCCESS_LINE, Run_Request(nas, program, before.first, before.second).m_strBody);
  const T_DIR_FILES old_files = Kvx_Files(nas);
  const std::string trace = nas.Root() + "/strace.out";

  T_CGI_REQUEST request;
  request.m_pszProgram = program;
  request.m_strQuery = row.m_strQuery;
  request.m_strMethod = "POST";
  request.m_strBody = row.m_strBody;
  request.m_vWrapper = {"strace", "-qq", "-xx", "-s", "16777216", "-e", "signal=none",
                        "-e", "trace=%file,%desc", "-o", trace};
  const T_CGI_RESULT traced = nas.Run_Cgi(request);
  ASSERT_EQ(SUCCESS_LINE, traced.m_strBody) << "strace is needed (scripts/lib/packages.sh)";
  const T_DIR_FILES new_files = Kvx_Files(nas);
  ASSERT_NE(old_files, new_files);

  T_DISK_MODEL disk(old_files);
  std::set<T_DIR_FILES> states = disk.Crash_States();
  const std::string dir = nas.Path(KVX_DIR);
  size_t calls = 0;
  {
    std::FILE* in = std::fopen(trace.c_str(), "r");
    ASSERT_TRUE(in);
    std::string line;
    for (int c; (c = std::fgetc(in)) != EOF;) {
      if (c != '\n') {
        line += static_cast<char>(c);
        continue;
      }
      disk.Apply(line, dir);
      ++calls;
      for (const T_DIR_FILES& state : disk.Crash_States()) states.insert(state);
      line.clear();
    }
    std::fclose(in);
  }

  Lay_Out_Kvx_Files(nas, old_files);
  const T_SEEN old_seen = Seen_From(nas, program);
  Lay_Out_Kvx_Files(nas, new_files);
  const T_SEEN new_seen = Seen_From(nas, program);
  ASSERT_FALSE(old_seen == new_seen);
  ASSERT_FALSE(Paired_Names(old_seen.m_strListing).empty());
  ASSERT_FALSE(Paired_Names(new_seen.m_strListing).empty());

  // Every state, or (TALLOWCAST_POWER_LOSS_STATES, 0 for all) that many
  // spread evenly over them: each costs three requests, and the history's
  // files multiply the states beyond what an everyday run can afford.
  const size_t wanted = static_cast<size_t>(Env_Number("TALLOWCAST_POWER_LOSS_STATES", 200));
  const size_t stride = wanted == 0 || states.size() <= wanted ? 1 : states.size() / wanted + 1;
  size_t failing = 0, checked = 0, at = 0;
  for (const T_DIR_FILES& state : states) {
    if (at++ % stride != 0) continue;
    ++checked;
    Lay_Out_Kvx_Files(nas, state);
    const T_SEEN seen = Seen_From(nas, program);
    if (seen == old_seen || seen == new_seen) continue;
    if (++failing <= 3) {
      std::string names;
      for (const auto& file : state) names += " " + file.first;
      ADD_FAILURE() << "a power loss leaving" << names << " shows\n  " << seen.m_strListing
                    << "\n  " << seen.m_strGet;
    }
  }
  printf("power-loss test: %s: %zu calls recorded, %zu states checked of %zu "
         "(TALLOWCAST_POWER_LOSS_STATES), %zu failing\n",
         row.m_pszName, calls, checked, states.size(), failing);
  EXPECT_EQ(0u, failing);
}

INSTANTIATE_TEST_SUITE_P(Requests, ConfCrashPowerLoss, ::testing::ValuesIn(kPowerLossCases),
                         [](const ::testing::TestParamInfo<T_POWER_LOSS_CASE>& info) {
                           return std::string(info.param.m_pszName);
                         });

#endif  // TALLOWCAST_STATIC_CGI
