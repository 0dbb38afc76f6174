#include "lookup/dir_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "lookup/look_ahead.h"
#include "text/ascii.h"

namespace {

// A last-change time is only as fine as the file system's clock: a change made soon after
// a file was read may leave it as it was. What was read is trusted across uses only when
// the file had not changed for this long before it was read.
constexpr time_t kSettleSeconds = 2;

constexpr std::size_t kMaxIndexes = 16;
constexpr std::size_t kRecordBytes = 32 << 10;  // directory records read at a time
constexpr std::size_t kMaxPool = std::numeric_limits<std::uint32_t>::max() - 512;

std::uint64_t Load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

std::uint64_t Load4(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

std::uint64_t Step(std::uint64_t h, std::uint64_t w) {
  h = (h ^ LowerAsciiWord(w)) * 0xff51afd7ed558ccdull;
  return h ^ (h >> 29);
}

// A hash of the name without regard to ASCII letter case, eight bytes at a time; the last
// load may overlap the one before, which names of the same length share.
std::uint64_t FoldedHash(std::string_view name) {
  const char* p = name.data();
  std::size_t n = name.size();
  std::uint64_t h = n * 0x9e3779b97f4a7c15ull;
  if (n >= 8) {
    for (; n > 8; n -= 8, p += 8) h = Step(h, Load8(p));
    h = Step(h, Load8(p + n - 8));
  } else if (n >= 4) {
    h = Step(h, Load4(p) | Load4(p + n - 4) << 32);
  } else if (n > 0) {
    auto byte = [p](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])); };
    h = Step(h, byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
  }
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// The entry `name` examined relative to directory `fd`, with `flags` as fstatat takes them.
bool StatAt(int fd, std::string_view name, struct stat* st, int flags) {
  std::array<char, 256> entry;
  if (name.empty() || name.size() >= entry.size()) return false;
  std::memcpy(entry.data(), name.data(), name.size());
  entry[name.size()] = '\0';
  return fstatat(fd, entry.data(), st, flags) == 0;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct Slot {
  std::string dir;
  std::shared_ptr<const DirIndex> index;
  std::uint64_t checked = 0;  // the generation it was last checked in
  std::uint64_t used = 0;     // the generation it was last used in
};

struct Registry {
  std::vector<Slot> slots;
  std::uint64_t generation = 1;
  std::uint64_t passBegan = 0;  // the generation of the latest pass
  bool inPass = false;
  int depth = 0;  // passes begun inside a pass are part of it
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// What the kept names of the directories may take together.
constexpr std::size_t kKeptBytes = 3 << 20;

}  // namespace

// The names of directories read while KeepIndexesForLater lives, each given back once.
class KeptIndexes {
 public:
  static KeptIndexes& The() {
    static KeptIndexes kept;
    return kept;
  }
  bool keeping = false;

  void Offer(const std::string& dir, const DirIndex& index) {
    if (!keeping || !index.listed_ || !index.settled_) return;
    auto earlier = kept_.find(dir);  // the directory as it was read before: changed since
    if (earlier != kept_.end()) {
      bytes_ -= Size(dir, earlier->second.pool);
      kept_.erase(earlier);
    }
    std::size_t size = Size(dir, index.pool_);
    if (bytes_ + size > kKeptBytes) return;
    kept_.emplace(dir, Kept{index.dev_, index.ino_, index.mtime_, index.pool_});
    bytes_ += size;
  }

  void Forget(const std::string& dir) {
    auto k = kept_.find(dir);
    if (k == kept_.end()) return;
    bytes_ -= Size(dir, k->second.pool);
    kept_.erase(k);
  }

  // The index of `dir` from its kept names, when it is unchanged since; the names are
  // given up either way.
  std::shared_ptr<DirIndex> Take(const std::string& dir, const struct stat& st) {
    auto k = kept_.find(dir);
    if (k == kept_.end()) return nullptr;
    std::shared_ptr<DirIndex> index;
    bytes_ -= Size(dir, k->second.pool);
    const Kept& e = k->second;
    if (e.dev == st.st_dev && e.ino == st.st_ino && SameTime(e.mtime, st.st_mtim))
      index = DirIndex::Again(dir, std::move(k->second.pool), st);
    kept_.erase(k);
    return index;
  }

 private:
  struct Kept {
    dev_t dev;
    ino_t ino;
    struct timespec mtime;
    std::string pool;
  };
  // What an entry takes: its names and its directory's name, and about as much again as
  // the table's own parts of an entry.
  static std::size_t Size(const std::string& dir, const std::string& pool) {
    return dir.size() + pool.size() + 2 * sizeof(std::pair<const std::string, Kept>);
  }
  std::unordered_map<std::string, Kept> kept_;
  std::size_t bytes_ = 0;
};

KeepIndexesForLater::KeepIndexesForLater() { KeptIndexes::The().keeping = true; }
KeepIndexesForLater::~KeepIndexesForLater() { KeptIndexes::The().keeping = false; }

DirIndex::~DirIndex() {
  if (fd_ >= 0) close(fd_);
}

bool MayChangeUnseen(const struct timespec& mtime) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return mtime.tv_sec >= now.tv_sec - kSettleSeconds;
}

int DirIndex::ReadNames(int fd, GrowthBudget* budget) {
  std::unique_ptr<char[]> records = std::make_unique_for_overwrite<char[]>(kRecordBytes);
  for (;;) {
    ssize_t got = getdents64(fd, records.get(), kRecordBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    // The names of one read fit in the bytes read; the table of them takes one entry each,
    // fewer than one per 24 bytes of records. Either grows by doubling.
    if (budget != nullptr) {
      std::size_t pool = pool_.size() + static_cast<std::size_t>(got);
      std::size_t names = names_.size() + static_cast<std::size_t>(got) / 24 + 1;
      std::size_t more = 0;
      if (pool > pool_.capacity()) more += std::max(pool, 2 * pool_.capacity()) - pool_.capacity();
      if (names > names_.capacity())
        more += (std::max(names, 2 * names_.capacity()) - names_.capacity()) * sizeof(Name);
      if (more != 0) {
        if (!budget->Grow(more)) return ENOMEM;
        pool_.reserve(std::max(pool, 2 * pool_.capacity()));
        names_.reserve(std::max(names, 2 * names_.capacity()));
      }
    }
    for (ssize_t at = 0; at < got;) {
      const char* record = records.get() + at;
      unsigned short length;
      std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
      const char* name = record + offsetof(struct dirent64, d_name);
      std::size_t len = strnlen(name, length - offsetof(struct dirent64, d_name));
      if (pool_.size() + len >= kMaxPool) return EOVERFLOW;
      names_.push_back({static_cast<std::uint32_t>(pool_.size()), static_cast<std::uint32_t>(len)});
      pool_.append(name, len);
      pool_.push_back('\0');
      at += length;
    }
  }
}

std::shared_ptr<DirIndex> DirIndex::Read(const std::string& dir) {
  struct timespec started {};
  clock_gettime(CLOCK_REALTIME, &started);
  std::shared_ptr<DirIndex> index(new DirIndex);
  struct stat st;

  index->fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (index->fd_ < 0) {
    // A directory that may be searched but not read still yields names spelled exactly.
    if (errno != EACCES) return nullptr;
    index->fd_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (index->fd_ < 0 || fstat(index->fd_, &st) != 0) return nullptr;
  } else {
    index->listed_ = true;
    if (fstat(index->fd_, &st) != 0) return nullptr;
    // The names are read straight from the descriptor that then serves the lookups: no
    // stream, and no second descriptor, is needed.
    if (int err = index->ReadNames(index->fd_)) ReadFailure(dir, err);
  }

  index->dev_ = st.st_dev;
  index->ino_ = st.st_ino;
  index->mtime_ = st.st_mtim;
  index->settled_ = st.st_mtim.tv_sec < started.tv_sec - kSettleSeconds;  // as read began
  index->Hash();
  return index;
}

std::shared_ptr<DirIndex> DirIndex::Again(const std::string& dir, std::string pool,
                                          const struct stat& st) {
  std::shared_ptr<DirIndex> index(new DirIndex);
  index->fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat now;
  if (index->fd_ < 0 || fstat(index->fd_, &now) != 0 || now.st_dev != st.st_dev ||
      now.st_ino != st.st_ino || !SameTime(now.st_mtim, st.st_mtim))
    return nullptr;
  index->listed_ = true;
  index->settled_ = true;  // it was when it was read, and it has not changed since
  index->dev_ = st.st_dev;
  index->ino_ = st.st_ino;
  index->mtime_ = st.st_mtim;
  index->pool_ = std::move(pool);
  const std::string& names = index->pool_;
  for (std::size_t at = 0; at < names.size();) {
    std::size_t end = names.find('\0', at);
    index->names_.push_back(
        {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end - at)});
    at = end + 1;
  }
  index->Hash();
  return index;
}

bool DirIndex::Hash(GrowthBudget* budget) {
  // No order is needed to find a name: the hash finds it, and of several that are equal but
  // for letter case the lowest is chosen by comparing just those.
  std::size_t size = 16;
  while (3 * size < 4 * names_.size()) size *= 2;  // at most three buckets in four taken
  if (budget != nullptr && !budget->Grow(size * sizeof(Bucket))) return false;
  buckets_.assign(size, Bucket{0, 0});
  for (std::size_t i = 0; i < names_.size(); ++i) {
    std::uint64_t h = FoldedHash(View(names_[i]));
    std::size_t b = static_cast<std::size_t>(h) & (size - 1);
    while (buckets_[b].place != 0) b = (b + 1) & (size - 1);
    buckets_[b] = Bucket{static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(h >> 32)};
  }
  return true;
}

std::size_t DirIndex::Bytes() const {
  std::size_t bytes = sizeof *this + pool_.capacity() + names_.capacity() * sizeof(Name) +
                      buckets_.capacity() * sizeof(Bucket) + byName_.capacity() * sizeof(std::uint32_t);
  if (examined_) bytes += names_.size() * (sizeof(Held) + sizeof(std::atomic<std::uint8_t>));
  return bytes;
}

bool DirIndex::MakeRoomForExamination(GrowthBudget* budget) {
  if (examined_) return true;
  std::size_t n = names_.size();
  if (budget != nullptr && !budget->Grow(n * (sizeof(Held) + sizeof(std::atomic<std::uint8_t>))))
    return false;
  held_ = std::make_unique_for_overwrite<Held[]>(n);
  examined_ = std::make_unique<std::atomic<std::uint8_t>[]>(n);
  for (std::size_t i = 0; i < n; ++i) examined_[i].store(kUnexamined, std::memory_order_relaxed);
  return true;
}

bool DirIndex::Claim(std::size_t place) const {
  std::uint8_t unexamined = kUnexamined;
  return examined_[place].compare_exchange_strong(unexamined, kClaimed, std::memory_order_acquire);
}

void DirIndex::Publish(std::size_t place, const struct stat* st) const {
  std::uint8_t result = kAbsent;
  if (st != nullptr) {
    held_[place] = Held{st->st_size, st->st_mtime};
    result = static_cast<std::uint8_t>(kPresent + ((st->st_mode & S_IFMT) >> 12));
  }
  examined_[place].store(result, std::memory_order_release);
  examined_[place].notify_all();
}

std::size_t DirIndex::PlaceOf(std::string_view entry) const {
  std::less<const char*> before;
  if (entry.empty() || before(entry.data(), pool_.data()) ||
      !before(entry.data(), pool_.data() + pool_.size()))
    return std::string_view::npos;
  auto offset = static_cast<std::uint32_t>(entry.data() - pool_.data());
  auto at = std::lower_bound(names_.begin(), names_.end(), offset,
                             [](const Name& n, std::uint32_t o) { return n.offset < o; });
  if (at == names_.end() || at->offset != offset) return std::string_view::npos;
  return static_cast<std::size_t>(at - names_.begin());
}

void DirIndex::ForgetExamination() const {
  held_.reset();
  examined_.reset();
}

bool DirIndex::Current(const struct stat& st) const {
  return settled_ && st.st_dev == dev_ && st.st_ino == ino_ && SameTime(st.st_mtim, mtime_);
}

std::optional<std::string_view> DirIndex::Find(std::string_view name) const {
  if (!listed_) {
    struct stat st;
    if (!StatAt(fd_, name, &st, AT_SYMLINK_NOFOLLOW)) return std::nullopt;
    return name;
  }
  std::optional<std::string_view> lowest;
  std::uint64_t h = FoldedHash(name);
  std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
  std::size_t mask = buckets_.size() - 1;
  for (std::size_t b = static_cast<std::size_t>(h) & mask; buckets_[b].place != 0; b = (b + 1) & mask) {
    if (buckets_[b].hash != tag) continue;
    std::string_view entry = View(names_[buckets_[b].place - 1]);
    if (entry.size() != name.size()) continue;
    if (entry == name) return entry;
    if (EqualNoCaseWords(entry, name) && (!lowest || entry < *lowest)) lowest = entry;
  }
  return lowest;
}

std::string_view DirIndex::NameAt(std::size_t i) const {
  if (byName_.size() != names_.size()) {
    byName_.resize(names_.size());
    for (std::size_t k = 0; k < byName_.size(); ++k) byName_[k] = static_cast<std::uint32_t>(k);
    std::sort(byName_.begin(), byName_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return View(names_[a]) < View(names_[b]);
    });
  }
  return View(names_[byName_[i]]);
}

bool DirIndex::Stat(std::string_view name, struct stat* st) const {
  // A name of the index is followed by its zero byte in the pool: it needs no copy.
  std::less_equal<const char*> atMost;
  const char* end = name.data() + name.size();
  bool inPool = atMost(pool_.data(), name.data()) && atMost(end, pool_.data() + pool_.size());
  if (!name.empty() && inPool && *end == '\0')
    return fstatat(fd_, name.data(), st, 0) == 0;
  return StatAt(fd_, name, st, 0);
}

int DirIndex::OpenAt(std::string_view name, int flags) const {
  std::array<char, 256> entry;
  if (name.empty() || name.size() >= entry.size()) {
    errno = ENOENT;
    return -1;
  }
  std::memcpy(entry.data(), name.data(), name.size());
  entry[name.size()] = '\0';
  return openat(fd_, entry.data(), flags);
}

bool DirIndex::StatListed(std::string_view name, struct stat* st) const {
  std::size_t place = examined_ ? PlaceOf(name) : std::string_view::npos;
  if (place == std::string_view::npos) return Stat(name, st);
  std::atomic<std::uint8_t>& state = examined_[place];
  if (Claim(place)) {
    // Examined here, and published, so that no thread examines it again.
    bool there = Stat(name, st);
    Publish(place, there ? st : nullptr);
    return there;
  }
  std::uint8_t result;
  while ((result = state.load(std::memory_order_acquire)) == kClaimed) state.wait(kClaimed);
  if (result == kAbsent) {
    errno = ENOENT;
    return false;
  }
  *st = {};
  st->st_mode = static_cast<mode_t>(result - kPresent) << 12;
  st->st_size = held_[place].size;
  st->st_mtime = held_[place].mtime;
  return true;
}

bool DirIndex::Reopen(const std::string& dir, const struct stat& st) {
  fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat now;
  return fd_ >= 0 && fstat(fd_, &now) == 0 && now.st_dev == dev_ && now.st_ino == ino_ &&
         SameTime(now.st_mtim, mtime_) && st.st_dev == dev_ && st.st_ino == ino_ &&
         SameTime(st.st_mtim, mtime_);
}

std::shared_ptr<const DirIndex> CheckedIndex(const std::string& dir) {
  Registry& r = TheRegistry();
  if (!r.inPass) return nullptr;
  for (Slot& s : r.slots)
    if (s.checked == r.generation && s.dir == dir) {
      s.used = r.generation;
      return s.index;
    }
  return nullptr;
}

namespace {

// The look-ahead's index of `dir`, when it read the directory that `st` describes; *error
// gets what a read of it failed with there.
std::shared_ptr<DirIndex> HeldIndex(const std::string& dir, const struct stat& st, int* error) {
  std::shared_ptr<DirIndex> held = TakeHeldDirectory(st, error);
  if (held && held->Reopen(dir, st)) return held;
  return nullptr;
}

}  // namespace

std::shared_ptr<const DirIndex> OpenIndex(const std::string& dir, const struct stat* known) {
  Registry& r = TheRegistry();
  auto slot = std::find_if(r.slots.begin(), r.slots.end(),
                           [&dir](const Slot& s) { return s.dir == dir; });
  if (slot != r.slots.end() && r.inPass && slot->checked == r.generation) {
    slot->used = r.generation;
    return slot->index;
  }

  struct stat st;
  if (known != nullptr) st = *known;
  std::shared_ptr<const DirIndex> index;
  int aheadError = 0;
  if ((known != nullptr || stat(dir.c_str(), &st) == 0) && S_ISDIR(st.st_mode)) {
    // The look-ahead's index comes first: it has this area's files examined too.
    if (std::shared_ptr<DirIndex> ahead = HeldIndex(dir, st, &aheadError)) {
      KeptIndexes::The().Forget(dir);
      index = ahead;
    } else if (slot != r.slots.end() && slot->index->Current(st)) {
      index = slot->index;
      index->ForgetExamination();
    } else if (std::shared_ptr<DirIndex> again = KeptIndexes::The().Take(dir, st)) {
      index = again;
    } else if (aheadError != 0) {
      // Where the area pass would read the directory itself: it ends as that read would.
      ReadFailure(dir, aheadError);
    } else if (std::shared_ptr<DirIndex> read = DirIndex::Read(dir)) {
      KeptIndexes::The().Offer(dir, *read);
      index = read;
    }
  }
  if (index == nullptr) {
    if (slot != r.slots.end()) r.slots.erase(slot);
    return nullptr;
  }

  if (slot == r.slots.end()) {
    if (r.slots.size() >= kMaxIndexes) {
      auto oldest = std::min_element(r.slots.begin(), r.slots.end(),
                                     [](const Slot& a, const Slot& b) { return a.used < b.used; });
      r.slots.erase(oldest);
    }
    r.slots.push_back(Slot{dir, nullptr, 0, 0});
    slot = r.slots.end() - 1;
  }
  slot->index = index;
  slot->checked = slot->used = r.generation;
  return index;
}

void BeginLookupPass() {
  Registry& r = TheRegistry();
  if (r.depth++ > 0) return;
  std::erase_if(r.slots, [&r](const Slot& s) { return s.used < r.passBegan; });
  r.passBegan = ++r.generation;
  r.inPass = true;
}

void EndLookupPass() {
  Registry& r = TheRegistry();
  if (--r.depth > 0) return;
  ++r.generation;
  r.inPass = false;
}

bool InLookupPass() { return TheRegistry().inPass; }

std::uint64_t LookupGeneration() { return TheRegistry().generation; }
