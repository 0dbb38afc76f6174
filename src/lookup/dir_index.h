// Directory indexes: a directory that a lookup needs is read once into a table of its
// names, so that choosing an entry without regard to letter case costs no system call, and
// an entry is then examined relative to the open directory.
//
// Freshness: within a lookup pass each index is checked once against its directory (the
// directory's identity and last-change time) and read again when either differs, or when
// the directory had changed too shortly before it was read for its time to show a later
// change; outside a pass it is checked on every use. An entry that the index holds but
// that has gone since it was read is not found when it is examined.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What reading a directory may take: asked before each piece of memory an index grows by,
// so that a reader within a fixed amount of memory can give up before it runs over.
class GrowthBudget {
 public:
  // Takes `bytes` more; false when they do not fit, and then nothing is taken.
  virtual bool Grow(std::size_t bytes) = 0;
  // Whether `bytes` more would fit now; nothing is taken.
  virtual bool Affords(std::size_t bytes) = 0;

 protected:
  ~GrowthBudget() = default;
};

class DirIndex {
 public:
  ~DirIndex();
  DirIndex(const DirIndex&) = delete;
  DirIndex& operator=(const DirIndex&) = delete;

  // The entry that `name` means: the one spelled exactly so when there is one, otherwise
  // the lowest in byte order of those equal but for ASCII letter case. The view stays valid
  // while the index lives (for a directory that may be searched but not listed, it is
  // `name` itself, found by examining it).
  std::optional<std::string_view> Find(std::string_view name) const;

  // Every name of the directory ("." and ".." among them): EntryAt in the order the
  // directory gave them, NameAt in byte order (put in that order on first use only, as a
  // lookup by name does not need it).
  std::size_t Size() const { return names_.size(); }
  std::string_view EntryAt(std::size_t i) const { return View(names_[i]); }
  std::string_view NameAt(std::size_t i) const;

  // Examines entry `name` of the directory; a symbolic link counts as what it points to.
  bool Stat(std::string_view name, struct stat* st) const;
  // Opens entry `name` of the directory with `flags` as openat takes them; -1 with errno.
  int OpenAt(std::string_view name, int flags) const;

  // As Stat, for a listed file's lookup: answered by what the look-ahead found of the
  // entry, when it examined it (waiting for an examination under way). Of what it gives,
  // a lookup may use the kind of file (st_mode's format bits), st_size and st_mtime.
  bool StatListed(std::string_view name, struct stat* st) const;

  // The memory the index takes, in bytes.
  std::size_t Bytes() const;

  // Makes room for what the look-ahead finds of the entries (once, before any is
  // examined); false when the budget does not allow it.
  bool MakeRoomForExamination(GrowthBudget* budget);

  // False for a directory that may be searched but not read: only exact names are found.
  bool Listed() const { return listed_; }

  // Opens `dir` for the lookups of an index read elsewhere; false unless it is still the
  // directory `st` describes and the index was read from.
  bool Reopen(const std::string& dir, const struct stat& st);

  // The directory's identity: any path to it gives the same two numbers.
  dev_t Device() const { return dev_; }
  ino_t Inode() const { return ino_; }

 private:
  struct Name {
    std::uint32_t offset;
    std::uint32_t length;
  };
  DirIndex() = default;
  // Reads directory `dir`; null when it cannot be opened.
  static std::shared_ptr<DirIndex> Read(const std::string& dir);
  // The index of `dir` again from the names it had when it was read (`pool`, each followed
  // by a zero byte), when the directory is still the one `st` describes; else null.
  static std::shared_ptr<DirIndex> Again(const std::string& dir, std::string pool,
                                         const struct stat& st);
  // Reads every name of the open directory `fd` into the index, as the directory gives
  // them; 0, or the error that stopped the read. With a budget, ENOMEM when it is spent.
  int ReadNames(int fd, GrowthBudget* budget = nullptr);
  // Makes the table by which names are found; false when the budget does not allow it.
  bool Hash(GrowthBudget* budget = nullptr);
  // True when the index may stand for the directory that `st` describes.
  bool Current(const struct stat& st) const;
  std::string_view View(Name n) const { return {pool_.data() + n.offset, n.length}; }

  int fd_ = -1;            // the directory, for lookups relative to it
  bool listed_ = false;    // false: searchable but not readable, only exact names are found
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  struct timespec mtime_ {};
  bool settled_ = false;   // the directory had not changed for a while when it was read
  std::string pool_;       // the names, each followed by a zero byte
  std::vector<Name> names_;     // as the directory gave them
  mutable std::vector<std::uint32_t> byName_;  // places in names_ in byte order, once asked for
  // Open addressing by the lower-case form: 1 + the place of a name in names_ (0 for a free
  // bucket), and more bits of the name's hash, so that most names that differ are passed
  // over without being compared.
  struct Bucket {
    std::uint32_t place;
    std::uint32_t hash;
  };
  std::vector<Bucket> buckets_;
  // What the look-ahead found of the entries it examined, by their place in names_. The
  // look-ahead's threads and the area pass share it while the area is listed: an entry is
  // claimed by whoever examines it first, and its result is published once, so that it is
  // examined once; what is published is never changed until the index is used again in a
  // later pass, when it is forgotten.
  enum Examination : std::uint8_t {
    kUnexamined = 0,
    kClaimed = 1,    // being examined
    kAbsent = 2,     // examined, and not there
    kPresent = 16,   // examined: kPresent + the format bits of its mode, shifted down
  };
  struct Held {
    off_t size;
    time_t mtime;
  };
  // Claims entry `place` for examination: false when it is claimed or examined already.
  bool Claim(std::size_t place) const;
  // Publishes the examination of entry `place`, claimed before: null for an entry not there.
  void Publish(std::size_t place, const struct stat* st) const;
  // The place in names_ of a name that lies in the pool, or npos.
  std::size_t PlaceOf(std::string_view entry) const;
  // Drops what the look-ahead found: it is as old as the pass that used it.
  void ForgetExamination() const;

  mutable std::unique_ptr<Held[]> held_;
  mutable std::unique_ptr<std::atomic<std::uint8_t>[]> examined_;  // null: nothing was examined

  friend class AheadDirectory;
  friend std::shared_ptr<const DirIndex> OpenIndex(const std::string& dir,
                                                   const struct stat* known);
  friend class KeptIndexes;
};

// The index of directory `dir` (a host path), read or checked as the pass requires. Null
// when `dir` is not a directory or cannot be opened. A directory that cannot be read to its
// end ends the run as a read failure.
// `known`, when given, is what a stat of `dir` made just now gave.
std::shared_ptr<const DirIndex> OpenIndex(const std::string& dir,
                                          const struct stat* known = nullptr);
// The index of `dir` when this pass has already checked it, else null; costs no system call.
std::shared_ptr<const DirIndex> CheckedIndex(const std::string& dir);

// A lookup pass: the lookups of one file area. Files added, removed or renamed before the
// pass begins are seen by all of its lookups. Indexes that the previous pass did not use
// are dropped when a new one begins, and only a few are ever kept. A pass begun while one
// is under way is part of it.
void BeginLookupPass();
void EndLookupPass();
bool InLookupPass();
// Changes whenever a pass begins or ends; results kept for the pass are valid while it
// stays the same.
std::uint64_t LookupGeneration();

// True when a file last changed at `mtime` might still change without its last-change
// time showing it, the file system's clock being coarse: what was read of it is not
// trusted beyond the current use.
bool MayChangeUnseen(const struct timespec& mtime);

// While one lives, the directories that are read are also kept, as far as a fixed amount of
// memory allows and the earliest first, for a later pass that needs the same directory
// unchanged: a run that resolves every area's list before its area passes then reads most
// directories once. Only a directory that had not changed for a while is kept.
class KeepIndexesForLater {
 public:
  KeepIndexesForLater();
  ~KeepIndexesForLater();
  KeepIndexesForLater(const KeepIndexesForLater&) = delete;
  KeepIndexesForLater& operator=(const KeepIndexesForLater&) = delete;
};

class LookupPass {
 public:
  LookupPass() { BeginLookupPass(); }
  ~LookupPass() { EndLookupPass(); }
  LookupPass(const LookupPass&) = delete;
  LookupPass& operator=(const LookupPass&) = delete;
};
