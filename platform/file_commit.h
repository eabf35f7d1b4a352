// Several files of one directory replaced as one change, so that after a
// kill, a power loss or a failing call at any moment the next look finds
// them all old or all new. A roll-forward journal, as databases keep one:
// each new content is written to a temporary beside its target
// (TARGET.tmp), and a commit record naming every temporary with its
// target, size and checksum beside them; all are flushed and made durable
// with their directory; only then are the temporaries renamed over their
// targets and the directory flushed again, and the record is removed. A
// whole record decides the change: whoever meets it next completes the
// renames, and until then reads what it decided. A change may also make
// new files in one directory right below the record's (a history of what
// it replaced, say): they are written to temporaries there, named in the
// record and renamed into place with the targets, so they exist exactly
// when the change happened. Temporaries that no whole
// record covers belong to a change that was never decided and are
// deleted, but only once that is proved: a file that cannot be read proves
// nothing, and leaves everything as it is. A change of a single file needs
// no record, unless it makes new files: one rename is atomic by itself. (Renaming the three files in
// turn, each atomically, is not enough: a kill or power cut between two
// renames pairs new names with old paths, and a power cut may keep a later
// rename and lose an earlier one.)
#ifndef PLATFORM_FILE_COMMIT_H_
#define PLATFORM_FILE_COMMIT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a change writes beside each target before renaming it over it.
#define TEMPORARY_SUFFIX ".tmp"

struct T_FILE_IMAGE {
  const char* m_pszPath;     // NAS path of the file to replace
  std::string m_strContent;  // its new content
};

// New files that a change makes in the directory `m_pszDir` (a NAS path
// right below the record's directory), each named in it and with its
// content. Each is written to a temporary of its own there, its number
// below MAX_ADDED_FILES in the name (ADDED_TEMPORARY_PREFIX "0.tmp"), so
// that leftovers are found without listing the directory. The directory
// is opened without following a link and every call in it is made
// relative to it: a link planted in its place or in it leads nowhere.
#define MAX_ADDED_FILES 4
#define ADDED_TEMPORARY_PREFIX "new."
struct T_ADDED_FILES {
  const char* m_pszDir;
  // Names: plain, neither "." nor "..", not ending in TEMPORARY_SUFFIX.
  std::vector<std::pair<std::string, std::string_view>> m_vFiles;
};

enum T_COMMIT {
  COMMITTED,          // every file holds its image
  NOT_DECIDED,        // failed before the change was decided: every target
                      // is as it was, and no temporary of it is left
  RECORD_IN_THE_WAY,  // NOT_DECIDED, because a record left behind at
                      // `record_path` cannot be removed (another user's in
                      // a sticky directory, say)
  PENDING,            // decided, but a rename or the last flush failed: the
                      // next Finish_Commit completes the change
};

// Replaces each file whose content differs from its image (one whose
// content is its image byte for byte is left alone, neither written nor
// flushed), keeping the permission bits of the file it replaces and, run
// as root, its owner and group (the record takes the first changed file's
// owner and group, so that whoever may change the files may remove it).
// Before anything is written, each rename the change needs is checked to
// be one this process can do: the directory writable, each target a
// regular file (or none) and, in a sticky directory, this user's or the
// directory owner's. A file there that is not a regular one, or one whose
// kind cannot be told, fails the change before it is decided.
// When a target changes, the files of `added` (when given) are made in the
// same change, taking the mode, owner and group of the first changed
// target; when none changes, they are not made either. Their directory
// must exist.
// REQUIRES: every path and `record_path` in one directory; at most
// MAX_ADDED_FILES added, none of them there yet or each holding its
// content already; the caller holds what keeps every other Commit_Files
// and Finish_Commit on these files out, and Finish_Commit under that hold
// answered FINISHED.
T_COMMIT Commit_Files(const std::vector<T_FILE_IMAGE>& images, const char* record_path,
                      const T_ADDED_FILES* added = nullptr);

// One file replaced as Commit_Files replaces it, with no record: written
// beside it, flushed, renamed over it. True when it holds `content`; on
// failure it is as it was (or, when only the last flush failed, new).
// REQUIRES: the caller keeps every other writer of `path` out.
bool Replace_File(const char* path, const std::string& content);

enum T_FINISH {
  FINISHED,    // nothing decided is pending: a change found was completed,
               // or its temporaries (of a change proved never decided)
               // deleted
  UNFINISHED,  // a decided change could not be completed (a rename failed,
               // a read-only volume): the targets stand partly new
  UNREADABLE,  // whether a change was decided cannot be told (the record,
               // or a file it names, cannot be opened or read; the record
               // is no regular file): nothing was touched
};

// For each path handed to Finish_Commit, in that order: the content that a
// decided change it could not complete gives the file, or nothing for a
// file that the change leaves as it is.
typedef std::vector<std::optional<std::string>> T_DECIDED_CONTENT;

// The checksum by which a commit record names each file's content, and
// which its end line gives of all lines before it: 16 lower-case hex
// digits. It tells a torn or stale file from a whole one; it is no
// defence against someone who may write the files anyway.
std::string Commit_Checksum(std::string_view bytes);

// Whether a commit record is at `record_path` (or its absence cannot be
// told): a decided change may be pending. Looks without any lock, so only
// its "no" is sure: nothing that a record decided is left to complete.
bool Commit_Record_Present(const char* record_path);

// Completes the change that a whole record at `record_path` decided, or
// deletes the temporaries of `paths` when it is proved that none was
// decided: the record is absent, not whole (torn, of another checksum,
// naming a file twice or more files than `paths`), or a temporary it names
// is a regular file of another size or checksum, or is absent while its
// target does not hold what the record names. Any other failure while
// checking answers UNREADABLE. Checking reads each file the record names
// at most once, and never waits on a FIFO or device planted there. On
// UNFINISHED, `decided` (when given) gets what the change gives each of
// `paths`, so that readers can answer from it rather than from the files
// as they stand. `added_dir` (when given) is the directory of the files
// that changes make anew (T_ADDED_FILES): a record may name files there
// too, and its leftover temporaries are deleted with the others; one that
// cannot be opened holds none this could delete. REQUIRES: as
// Commit_Files.
T_FINISH Finish_Commit(const char* record_path, const std::vector<const char*>& paths,
                       T_DECIDED_CONTENT* decided = nullptr, const char* added_dir = nullptr);

#endif  // PLATFORM_FILE_COMMIT_H_
