// Several files of one directory replaced as one change, so that after a
// kill or a power loss at any moment the next look finds them all old or
// all new. A roll-forward journal, as databases keep one: each new content
// is written to a temporary beside its target (TARGET.tmp), and a commit
// record naming every temporary with its target, size and checksum beside
// them; all are flushed and made durable with their directory; only then
// are the temporaries renamed over their targets and the directory flushed
// again, and the record is removed. A whole record decides the change:
// whoever meets it next completes the renames. Temporaries that no whole
// record covers belong to a change that was never decided and are
// deleted. A change of a single file needs no record: one rename is atomic
// by itself. (Renaming the three files in turn, each atomically, is not
// enough: a kill or power cut between two renames pairs new names with old
// paths, and a power cut may keep a later rename and lose an earlier one.)
#ifndef PLATFORM_FILE_COMMIT_H_
#define PLATFORM_FILE_COMMIT_H_

#include <string>
#include <vector>

// What a change writes beside each target before renaming it over it.
#define TEMPORARY_SUFFIX ".tmp"

struct T_FILE_IMAGE {
  const char* m_pszPath;     // NAS path of the file to replace
  std::string m_strContent;  // its new content
};

// Replaces each file whose content differs from its image (one whose
// content is its image byte for byte is left alone, neither written nor
// flushed), keeping the permission bits of the file it replaces and, run
// as root, its owner and group. A file there that is not a regular one
// fails the change. False on failure: a failure before the record is
// durable leaves every target as it was and no temporary behind; after
// it, the change is decided and the next Finish_Commit completes it.
// REQUIRES: every path and `record_path` in one directory; the caller
// holds what keeps every other Commit_Files and Finish_Commit on these
// files out, and has run Finish_Commit under that hold.
bool Commit_Files(const std::vector<T_FILE_IMAGE>& images, const char* record_path);

enum T_FINISH {
  FINISHED,    // nothing decided is pending: a change found was completed,
               // or its temporaries (of a change never decided) deleted
  UNFINISHED,  // a decided change could not be completed (a read-only
               // volume, say): the targets stand as they are, partly new
  UNREADABLE,  // the record is there but cannot be read, or is not a
               // regular file: nothing was touched
};

// Whether a commit record is at `record_path` (or its absence cannot be
// told): a decided change may be pending. Looks without any lock, so only
// its "no" is sure: nothing that a record decided is left to complete.
bool Commit_Record_Present(const char* record_path);

// Completes the change that a whole record at `record_path` decided, or
// deletes the temporaries of `paths` when there is none. Never waits on a
// FIFO or device planted as the record. REQUIRES: as Commit_Files.
T_FINISH Finish_Commit(const char* record_path, const std::vector<const char*>& paths);

#endif  // PLATFORM_FILE_COMMIT_H_
