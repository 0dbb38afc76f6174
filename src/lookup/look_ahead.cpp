#include "lookup/look_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <utility>

#include "lookup/dir_index.h"
#include "lookup/text_reads.h"
#include "text/ascii.h"

namespace {

constexpr int kMaxDefaultJobs = 4;
// How far ahead the threads may go: areas, and bytes held in all, counting the areas under
// way as large as the last one found.
constexpr std::size_t kAreasPerThread = 4;
constexpr std::size_t kHeldBytes = 6 << 20;
// As for an index kept between passes: what changed this shortly before it was read may
// change again without its last-change time showing it.
constexpr time_t kSettleSeconds = 2;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         SameTime(a.st_mtim, b.st_mtim);
}

bool Settled(const struct stat& st) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return st.st_mtim.tv_sec < now.tv_sec - kSettleSeconds;
}

// What the look-ahead found for one area.
struct Found {
  bool haveList = false;
  struct stat listStat {};
  HeldList list;
  bool haveDir = false;
  struct stat dirStat {};
  int dirError = 0;
  std::shared_ptr<DirIndex> dir;
  std::size_t bytes = 0;
};

enum class Job { kWaiting, kUnderWay, kDone, kPassed };

struct LookAhead {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<AheadArea> areas;
  std::vector<Job> jobs;
  std::vector<std::unique_ptr<Found>> found;
  std::size_t current = 0;  // the first area not yet passed by the area pass
  std::size_t next = 0;     // the next area a thread may take
  std::size_t window = 0;
  std::size_t held = 0;
  std::size_t underWay = 0;
  std::size_t lastBytes = 0;  // what the area found last holds
  bool stopping = false;
  std::vector<pthread_t> threads;
};

LookAhead* running = nullptr;

}  // namespace

// Reads what the area pass will need, without a word to anyone: failures are kept, or
// simply leave nothing held.
class AheadReader {
 public:
  // The host path `path` with every component taken without regard to letter case where
  // it is not spelled as on disk; empty when a component cannot be found.
  static std::string Resolve(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) == 0) return path;
    std::string done = path.front() == '/' ? "/" : ".";
    std::size_t start = 0;
    while (start < path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      std::string_view part(path.data() + start, end - start);
      start = end + 1;
      if (part.empty()) continue;
      std::string exact = done + "/" + std::string(part);
      if (lstat(exact.c_str(), &st) == 0) {
        done = std::move(exact);
        continue;
      }
      DIR* d = opendir(done.c_str());
      if (d == nullptr) return {};
      std::string best;
      while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (EqualNoCase(name, part) && (best.empty() || name < best)) best = name;
      }
      closedir(d);
      if (best.empty()) return {};
      done += "/" + best;
    }
    return done;
  }

  static void ReadList(const std::string& path, Found* found) {
    struct stat before;
    if (path.empty() || stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) ||
        !Settled(before))
      return;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !SameFile(st, before)) {
      close(fd);
      return;
    }
    std::size_t size = TextReadSize(st.st_size);
    HeldList list;
    std::size_t bytes = 0;
    for (;;) {
      std::string piece(size, '\0');
      ssize_t n = read(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        list.error = errno;
        break;
      }
      if (n == 0) break;
      piece.resize(static_cast<std::size_t>(n));
      bytes += piece.size();
      list.reads.push_back(std::move(piece));
    }
    struct stat after;
    bool same = fstat(fd, &after) == 0 && SameFile(after, st);
    close(fd);
    if (!same) return;
    found->haveList = true;
    found->listStat = st;
    found->list = std::move(list);
    found->bytes += bytes;
  }

  // Reads directory `path`; *open gets its descriptor, still open, when its index is made.
  static void ReadDirectory(const std::string& path, Found* found, int* open) {
    struct stat before;
    if (path.empty() || stat(path.c_str(), &before) != 0 || !S_ISDIR(before.st_mode) ||
        !Settled(before))
      return;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != before.st_dev || st.st_ino != before.st_ino ||
        !SameTime(st.st_mtim, before.st_mtim)) {
      close(fd);
      return;
    }
    std::shared_ptr<DirIndex> index(new DirIndex);
    found->haveDir = true;
    found->dirStat = st;
    if (int err = index->ReadNames(fd)) {
      found->dirError = err;
      close(fd);
      return;
    }
    index->listed_ = true;
    index->settled_ = true;
    index->dev_ = st.st_dev;
    index->ino_ = st.st_ino;
    index->mtime_ = st.st_mtim;
    index->Hash();
    found->dir = std::move(index);
    *open = fd;
  }

  // Examines the listed names of the list read into `found` in the directory `fd` read
  // into it, and closes `fd`.
  static void ExamineAndClose(int fd, Found* found) {
    DirIndex& index = *found->dir;
    Examine(fd, index, found->list);
    close(fd);
    found->bytes += index.pool_.size() + index.names_.size() * sizeof(DirIndex::Name) +
                    index.buckets_.size() * sizeof(DirIndex::Bucket) +
                    index.held_.size() * sizeof(DirIndex::Held);
  }

 private:
  // The first word of every line of the list that names an entry of the directory, as a
  // listed file's lookup would find it, examined once.
  static void Examine(int fd, DirIndex& index, const HeldList& list) {
    index.held_.assign(index.names_.size(), DirIndex::Held{});
    index.examined_.assign(index.names_.size(), false);
    // `name`: a line's first word, up to a blank or a zero byte (which ends a line's text).
    auto word = [&](std::string_view name) {
      if (name.empty() || name.size() >= 255 || name.front() == '.') return;
      for (char c : name)
        if (c == '/' || c == '\\' || c == '*' || c == '?') return;
      std::optional<std::string_view> entry = index.Find(name);
      if (!entry) return;
      std::size_t place = static_cast<std::size_t>(
          std::lower_bound(index.names_.begin(), index.names_.end(),
                           static_cast<std::uint32_t>(entry->data() - index.pool_.data()),
                           [](const DirIndex::Name& n, std::uint32_t o) { return n.offset < o; }) -
          index.names_.begin());
      if (index.examined_[place]) return;
      index.examined_[place] = true;
      struct stat st;
      if (fstatat(fd, entry->data(), &st, 0) != 0) return;
      index.held_[place] = DirIndex::Held{st.st_size, st.st_mtim.tv_sec,
                                          static_cast<std::uint32_t>(st.st_mtim.tv_nsec),
                                          st.st_mode};
    };
    // Lines are taken where they lie in the reads; only one that runs on from one read
    // into the next is copied. A Ctrl-Z ends the list's text.
    auto lineOf = [&](std::string_view text) {
      // A name is a few bytes long: a plain loop finds its end sooner than a search would.
      std::size_t end = 0;
      bool cr = false;
      for (; end < text.size() && text[end] != ' ' && text[end] != '\0'; ++end) cr = cr || text[end] == '\r';
      std::string_view name = text.substr(0, end);
      if (!cr) return word(name);
      std::string bare(name);  // a line's CRs are not part of its text
      std::erase(bare, '\r');
      word(bare);
    };
    std::string line;  // the part of a line that the previous read ended in
    for (const std::string& piece : list.reads) {
      std::string_view rest = piece;
      std::size_t z = rest.find('\x1A');
      bool last = z != std::string_view::npos;
      if (last) rest = rest.substr(0, z);
      while (!rest.empty()) {
        const void* nl = std::memchr(rest.data(), '\n', rest.size());
        if (nl == nullptr) {
          line.append(rest);
          break;
        }
        std::string_view text = rest.substr(0, static_cast<std::size_t>(static_cast<const char*>(nl) - rest.data()));
        rest.remove_prefix(text.size() + 1);
        if (line.empty()) {
          lineOf(text);
          continue;
        }
        line.append(text);
        lineOf(line);
        line.clear();
      }
      if (last) break;
    }
    lineOf(line);
  }
};

namespace {

void Work(LookAhead* a);

extern "C" void* StartWork(void* a) {
  Work(static_cast<LookAhead*>(a));
  return nullptr;
}

void Work(LookAhead* a) {
  std::unique_lock<std::mutex> hold(a->lock);
  for (;;) {
    a->changed.wait(hold, [a] {
      return a->stopping || (a->next < a->areas.size() && a->next < a->current + a->window &&
                             a->held + (a->underWay + 1) * a->lastBytes <= kHeldBytes);
    });
    if (a->stopping) return;
    std::size_t k = std::max(a->next, a->current);
    a->next = k + 1;
    if (k >= a->areas.size() || a->jobs[k] != Job::kWaiting) continue;
    a->jobs[k] = Job::kUnderWay;
    ++a->underWay;
    const AheadArea area = a->areas[k];
    hold.unlock();
    auto found = std::make_unique<Found>();
    int d = -1;
    AheadReader::ReadDirectory(AheadReader::Resolve(area.dir), found.get(), &d);
    AheadReader::ReadList(AheadReader::Resolve(area.list), found.get());
    if (d >= 0) AheadReader::ExamineAndClose(d, found.get());
    hold.lock();
    --a->underWay;
    a->lastBytes = found->bytes;
    if (a->jobs[k] == Job::kUnderWay && k >= a->current) {
      a->held += found->bytes;
      a->found[k] = std::move(found);
    }
    a->jobs[k] = Job::kDone;
    a->changed.notify_all();
  }
}

// The results for the area that the area pass is in, if any.
Found* Current(LookAhead* a) {
  if (a->current >= a->areas.size() || a->jobs[a->current] != Job::kDone) return nullptr;
  return a->found[a->current].get();
}

}  // namespace

void StartLookAhead(std::vector<AheadArea> areas, int threads) {
  StopLookAhead();
  if (threads < 1 || areas.empty()) return;
  auto* a = new LookAhead;
  a->jobs.assign(areas.size(), Job::kWaiting);
  a->found.resize(areas.size());
  a->areas = std::move(areas);
  a->window = kAreasPerThread * static_cast<std::size_t>(threads);
  // The threads share one heap beside the area pass's own, and what an area holds in large
  // pieces (its list, its names) goes back to the system when the area is done: a heap of
  // each thread's own, and glibc's rising threshold for mapping large pieces, would keep
  // a window's worth of memory for the rest of the run.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  // The threads start with every signal blocked, so that the area pass's thread takes them.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  for (int i = 0; i < threads; ++i) {
    pthread_t t;
    // A thread that cannot be made leaves its share to the others, or to the area pass.
    if (pthread_create(&t, nullptr, StartWork, a) != 0) break;
    a->threads.push_back(t);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  running = a;
}

void StopLookAhead() {
  LookAhead* a = running;
  if (a == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(a->lock);
    a->stopping = true;
  }
  a->changed.notify_all();
  for (pthread_t t : a->threads) pthread_join(t, nullptr);
  running = nullptr;
  delete a;
}

void LookAheadReached(std::int16_t number) {
  LookAhead* a = running;
  if (a == nullptr) return;
  std::unique_lock<std::mutex> hold(a->lock);
  while (a->current < a->areas.size() && a->areas[a->current].number < number) {
    if (a->found[a->current]) a->held -= a->found[a->current]->bytes;
    a->found[a->current].reset();
    if (a->jobs[a->current] == Job::kWaiting) a->jobs[a->current] = Job::kPassed;
    ++a->current;
  }
  a->changed.notify_all();
  if (a->current >= a->areas.size() || a->areas[a->current].number != number) return;
  // Not begun: the area pass looks it up itself, and no thread starts on it now.
  if (a->jobs[a->current] == Job::kWaiting) a->jobs[a->current] = Job::kPassed;
  a->changed.wait(hold, [a] { return a->jobs[a->current] != Job::kUnderWay; });
}

std::optional<HeldList> TakeHeldList(const struct stat& st) {
  LookAhead* a = running;
  if (a == nullptr) return std::nullopt;
  std::lock_guard<std::mutex> hold(a->lock);
  Found* f = Current(a);
  if (f == nullptr || !f->haveList || !SameFile(f->listStat, st)) return std::nullopt;
  f->haveList = false;
  return std::move(f->list);
}

std::shared_ptr<DirIndex> TakeHeldDirectory(const struct stat& st, int* error) {
  *error = 0;
  LookAhead* a = running;
  if (a == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(a->lock);
  Found* f = Current(a);
  if (f == nullptr || !f->haveDir || f->dirStat.st_dev != st.st_dev ||
      f->dirStat.st_ino != st.st_ino || !SameTime(f->dirStat.st_mtim, st.st_mtim))
    return nullptr;
  f->haveDir = false;
  *error = f->dirError;
  return std::move(f->dir);
}

int DefaultJobs() {
  // A build may fix the default (a test build, to run every test with the look-ahead).
  if (PARVEX_DEFAULT_JOBS > 0) return PARVEX_DEFAULT_JOBS;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::clamp(CPU_COUNT(&set), 1, kMaxDefaultJobs);
}
